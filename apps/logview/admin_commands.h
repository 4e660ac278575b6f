#pragma once

#include <QString>

#include <functional>

// logview's commands for an administrator that work on the component's
// folder without starting the component: the remembered answers of its
// questions and the installed set of detail page templates. Each returns
// the exit status (0 done, 1 failed) and writes its one-line messages
// through the given writers (out: standard output, err: standard error).
namespace AdminCommands
{

using LineWriter = std::function<void(const QString&)>;

// Lists the remembered answers of componentPath's options.ini as
// "KEY<TAB>VALUE" lines, or with forgetKey removes that one. Forgetting a
// key that is not remembered fails.
int confirmations(const QString& componentPath, const QString& forgetKey, const LineWriter& out,
                  const LineWriter& err);

// Copies the pages of template-sets/<locale> into the component's Templates
// folder (made when missing). A page already there is replaced when it is
// one of the shipped pages of that name in any set, or when force; else it
// is kept and named on err. Fails when there is no set of that locale or a
// page cannot be written.
int installTemplates(const QString& componentPath, const QString& locale, bool force,
                     const LineWriter& out, const LineWriter& err);

} // namespace AdminCommands
