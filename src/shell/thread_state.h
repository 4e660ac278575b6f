#pragma once

#include "platform/resources.h"
#include "store/code_words.h"
#include "store/store_type.h"

#include <QString>

#include <memory>

class ConsoleHost;

// The state every component instance created on one thread shares: the host
// reference, the string table and its locale, the machine-wide settings, the
// code words and the runtime flags of the refresh cycle. Everything else
// belongs to one instance.
struct ThreadState {
    ConsoleHost* host = nullptr;
    std::unique_ptr<ResourceComponent> resources;
    QString locale;

    QString LogPath;
    StoreType Type = StoreType::Unset;
    QString DSN;
    QString UID;
    QString PWD;

    CodeWords codeWords;
    QString serviceName;
    bool checkPermitted = false;
    qint32 lastKnownCount = 0;
    qint32 selectedPosition = 0;
};

// The calling thread's state, created on first use.
ThreadState& threadState();

// Drops the calling thread's state. For tests, which run many components on
// one thread one after another; a console never needs it.
void resetThreadState();
