#pragma once

#include <QString>

#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

// The one error type inside the component: a number and a description, as
// the failure lines in the debug log show them. Backends turn their native
// errors (errno, ODBC diagnostics, D-Bus errors) into it at the edge. It never
// crosses the plugin boundary, a Qt signal or a destructor.
class ComponentError : public std::exception
{
public:
    ComponentError(long number, QString description)
        : m_number(number), m_description(std::move(description)), m_what(m_description.toUtf8())
    {
    }

    long number() const { return m_number; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

    // Where the failure happened, for the person who has to mend it ("in
    // /etc/quor/registry.reg: ..."): FailureTrap writes it on a line of its
    // own after the failure line, whose text it leaves as it is. Empty when
    // the failure needs no more than its description.
    const QString& context() const { return m_context; }
    void setContext(QString context) { m_context = std::move(context); }

private:
    long m_number;
    QString m_description;
    QString m_context;
    QByteArray m_what;
};

// The classic run-time numbers a reader of the failure lines expects where the
// platform gives none of its own.
namespace RuntimeError
{
constexpr long Overflow = 6;
constexpr long OutOfMemory = 7;
constexpr long SubscriptOutOfRange = 9;
constexpr long TypeMismatch = 13;
constexpr long FileNotFound = 53;
constexpr long BadFileMode = 54;
constexpr long PathFileAccess = 75;
constexpr long PathNotFound = 76;
constexpr long ObjectNotSet = 91;
constexpr long InvalidPropertyValue = 380;
constexpr long ObjectRequired = 424;
constexpr long ApplicationDefined = 440;

// The one way to raise a failure inside the component. The context, when
// given, says where it happened (see ComponentError::context).
[[noreturn]] inline void raise(long number, const QString& description,
                               const QString& context = QString())
{
    ComponentError e(number, description);
    if (!context.isEmpty())
        e.setContext(context);
    throw e;
}
inline QString overflowText()
{
    return QStringLiteral("Overflow");
}
inline QString typeMismatchText()
{
    return QStringLiteral("Type mismatch");
}
inline QString objectNotSetText()
{
    return QStringLiteral("Object variable not set");
}
inline QString invalidPropertyText()
{
    return QStringLiteral("Invalid property value");
}
} // namespace RuntimeError

// Runs the steps of one trapped operation: a step that fails writes one line,
// the prefix followed by "number - description", and the next step runs.
//
//     FailureTrap trap(writeLine, "ERROR 230 - ");
//     trap([&] { readSettings(); });
//     trap([&] { loadCodeWords(); });
//
// Anything else a step throws (std::bad_alloc, a library's own exception) is
// reported the same way with a number that says what it was.
class FailureTrap
{
public:
    using LineWriter = std::function<void(const QString&)>;

    FailureTrap(LineWriter writer, QString prefix)
        : m_writer(std::move(writer)), m_prefix(std::move(prefix))
    {
    }

    // Returns true when the step ran to its end.
    template <typename Step> bool operator()(Step&& step)
    {
        return answer(std::forward<Step>(step), [this](const ComponentError& e) {
            report(e.number(), e.description());
            if (!e.context().isEmpty())
                writeLine(contextLine(e.context()));
        });
    }

    // Runs a step whose failure the caller answers in a way of its own (a
    // message box, a label, a result code) instead of a line: onFailure gets
    // the failure as a ComponentError, whatever else the step threw numbered
    // as above, and nothing is written. Returns true when the step ran to its
    // end. What onFailure throws goes to the caller.
    template <typename Step, typename OnFailure>
    static bool answer(Step&& step, OnFailure&& onFailure)
    {
        try {
            step();
            return true;
        } catch (const ComponentError& e) {
            onFailure(e);
        } catch (const std::bad_alloc&) {
            onFailure(ComponentError(RuntimeError::OutOfMemory, QStringLiteral("Out of memory")));
        } catch (const std::exception& e) {
            onFailure(
                ComponentError(RuntimeError::ApplicationDefined, QString::fromLocal8Bit(e.what())));
        }
        return false;
    }

    int failures() const { return m_failures; }

    // Runs a step whose failure is deliberately silent: whatever it throws
    // ends the step and nothing else, and no line is written. Returns true
    // when the step ran to its end. Each use says at its call why the
    // failure does not matter there.
    template <typename Step> static bool quiet(Step&& step) noexcept
    {
        try {
            step();
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    void report(long number, const QString& description)
    {
        ++m_failures;
        writeLine(failureLine(m_prefix, number, description));
    }

    void writeLine(const QString& line)
    {
        if (!m_writer)
            return;
        // A host that cannot take the failure line has nowhere better to hear
        // of it; the operation goes on with its next step regardless.
        quiet([&] { m_writer(line); });
    }

public:
    static QString failureLine(const QString& prefix, long number, const QString& description)
    {
        return prefix + QString::number(number) + QStringLiteral(" - ") + description;
    }

    // The line that follows a failure line or a notice to say where it
    // happened: the context, indented so that it reads as part of the line
    // before it.
    static QString contextLine(const QString& context) { return kContextIndent + context; }
    static bool isContextLine(const QString& line) { return line.startsWith(kContextIndent); }
    static inline const QString kContextIndent = QStringLiteral("    ");

private:
    LineWriter m_writer;
    QString m_prefix;
    int m_failures = 0;
};
