#pragma once

#include "odbc_test_db.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A test over one empty event database of its parameter's backend, behind a
// data source of its own in a private data source file. The test skips
// where the backend cannot run here; a subclass's SetUp calls this one's
// first and returns when IsSkipped().
class BackendTest : public ::testing::TestWithParam<Backend>
{
protected:
    explicit BackendTest(QString dsnName) : m_dsnName(std::move(dsnName)) {}

    void SetUp() override
    {
        if (const auto reason = backendUnavailable(GetParam()))
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_dsnFile = std::make_unique<TestDsnFile>(m_dir.path());
        m_db = std::make_unique<TestEventDatabase>(GetParam(), *m_dsnFile, m_dir.path(), m_dsnName);
    }

    void TearDown() override
    {
        m_db.reset();
        m_dsnFile.reset();
    }

    TestEventDatabase& db() { return *m_db; }
    TestDsnFile& dsnFile() { return *m_dsnFile; }

private:
    QString m_dsnName;
    QTemporaryDir m_dir;
    std::unique_ptr<TestDsnFile> m_dsnFile;
    std::unique_ptr<TestEventDatabase> m_db;
};

// The name of an instantiation's case: the backend's.
inline std::string backendTestName(const ::testing::TestParamInfo<Backend>& param)
{
    return backendName(param.param);
}
