#include "detail/local_event_source.h"

#include "platform/component_error.h"
#include "store/event_record.h"
#include "store/local_log_store.h"

#include <cstring>
#include <utility>

LocalEventSource::LocalEventSource(LocalLogStore& store, XmlDocumentFactory xmlFactory)
    : m_store(store), m_xmlFactory(std::move(xmlFactory))
{
    using Factory = std::unique_ptr<XmlDocument> (*)();
    const Factory* factory = m_xmlFactory.target<Factory>();
    m_standardParser = factory && *factory == &createXmlDocument;
}

void LocalEventSource::goToRow(std::int32_t dataPosition)
{
    // Reading on after a failed positioning would read whichever record
    // the table happened to be on: another event's data.
    if (m_store.GoToRow(dataPosition) != 0)
        RuntimeError::raise(RuntimeError::ObjectNotSet,
                            QStringLiteral("No record at data position %1").arg(dataPosition));
}

QString LocalEventSource::fieldText(std::int32_t dataPosition, const QString& column)
{
    const QByteArray field = localFieldName(column);
    if (field.isEmpty())
        RuntimeError::raise(5, QStringLiteral("Invalid procedure call or argument"));
    goToRow(dataPosition);
    return trimBlanks(m_store.currentField(field));
}

void LocalEventSource::readPairs(std::int32_t dataPosition, const PairSink& add, FailureTrap& trap)
{
    std::unique_ptr<XmlDocument> parser;
    if (!trap([&] {
            parser = m_xmlFactory ? m_xmlFactory() : nullptr;
            if (!parser)
                RuntimeError::raise(429, QStringLiteral("ActiveX component can't create object"));
        }))
        return;
    QString blob;
    if (!trap([&] {
            goToRow(dataPosition);
            blob = m_store.currentField(QByteArray(LocalField::evtBlob));
        }))
        return;
    readBlobPairs(*parser, blob, add, trap);
}

bool LocalEventSource::readPlainPairs(std::int32_t dataPosition,
                                      QList<QPair<QString, QString>>& pairs)
{
    if (!m_standardParser)
        return false;
    QString blob;
    try {
        goToRow(dataPosition);
        blob = m_store.currentField(QByteArray(LocalField::evtBlob));
    } catch (const ComponentError&) {
        return false;
    }
    return readPlainBlobPairs(blob, pairs);
}

namespace
{

// The XML parser's white space.
bool isXmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A reader of the plain memo shape; every step answers false at anything
// it does not expect.
class PlainMemo
{
public:
    PlainMemo(const char16_t* begin, const char16_t* end) : m_at(begin), m_end(end) {}

    bool atEnd() const { return m_at == m_end; }
    bool atSpace() const { return m_at != m_end && isXmlSpace(*m_at); }
    bool startsWith(QLatin1String text) const
    {
        return m_end - m_at >= text.size() &&
               QStringView(m_at, text.size()) == text;
    }
    void skip(qsizetype n) { m_at += n; }
    void skipSpace()
    {
        while (m_at != m_end && isXmlSpace(*m_at))
            ++m_at;
    }

    // Past the first "?>".
    bool skipDeclaration()
    {
        for (; m_end - m_at >= 2; ++m_at) {
            if (*m_at == u'\0' || (*m_at >= 0xD800 && *m_at <= 0xDFFF))
                return false;
            if (m_at[0] == u'?' && m_at[1] == u'>') {
                m_at += 2;
                return true;
            }
        }
        return false;
    }

    // "<name>" with a name of ASCII letters, digits, "_", "-" and ".".
    bool openTag(QStringView& name)
    {
        if (m_end - m_at < 3 || m_at[0] != u'<' || !(isAsciiLetter(m_at[1]) || m_at[1] == u'_'))
            return false;
        const char16_t* first = m_at + 1;
        const char16_t* p = first + 1;
        while (p != m_end && (isAsciiLetter(*p) || (*p >= u'0' && *p <= u'9') || *p == u'_' ||
                              *p == u'-' || *p == u'.'))
            ++p;
        if (p == m_end || *p != u'>')
            return false;
        name = QStringView(first, p - first);
        m_at = p + 1;
        return true;
    }

    // "</name>".
    bool closeTag(QStringView name)
    {
        const qsizetype n = name.size();
        if (m_end - m_at < n + 3 || m_at[0] != u'<' || m_at[1] != u'/' || m_at[n + 2] != u'>' ||
            QStringView(m_at + 2, n) != name)
            return false;
        m_at += n + 3;
        return true;
    }

    // The character data up to the next "<" as the parser gives it: nothing
    // when it is only white space, line ends made "\n", the predefined
    // entities replaced.
    bool text(QString& out)
    {
        const char16_t* first = m_at;
        const char16_t* p = first;
        bool plain = true;
        bool blank = true;
        for (; p != m_end && *p != u'<'; ++p) {
            const char16_t c = *p;
            if (c < 0x20) {
                if (c != u'\t' && c != u'\n' && c != u'\r')
                    return false;
                plain = plain && c != u'\r';
                continue;
            }
            if (c == u' ')
                continue;
            blank = false;
            if (c == u'&') {
                plain = false;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                // Only a whole surrogate pair survives the way to UTF-8 and back.
                if (c >= 0xDC00 || p + 1 == m_end || p[1] < 0xDC00 || p[1] > 0xDFFF)
                    return false;
                ++p;
            }
        }
        m_at = p;
        if (blank) {
            out.resize(0);
            return true;
        }
        out.resize(p - first);
        if (plain) {
            std::memcpy(static_cast<void*>(out.data()), first, std::size_t(p - first) * sizeof(char16_t));
            return true;
        }
        QChar* to = out.data();
        QChar* const start = to;
        static const struct {
            QLatin1String name;
            char16_t c;
        } entities[] = {{QLatin1String("amp;"), u'&'},
                        {QLatin1String("lt;"), u'<'},
                        {QLatin1String("gt;"), u'>'},
                        {QLatin1String("quot;"), u'"'},
                        {QLatin1String("apos;"), u'\''}};
        for (const char16_t* q = first; q != p;) {
            const char16_t c = *q++;
            if (c == u'\r') {
                if (q != p && *q == u'\n')
                    ++q;
                *to++ = QLatin1Char('\n');
            } else if (c == u'&') {
                const QStringView rest(q, p - q);
                bool known = false;
                for (const auto& entity : entities) {
                    if (rest.startsWith(entity.name)) {
                        *to++ = QChar(entity.c);
                        q += entity.name.size();
                        known = true;
                        break;
                    }
                }
                if (!known)
                    return false;
            } else {
                *to++ = QChar(c);
            }
        }
        out.truncate(to - start);
        return true;
    }

private:
    const char16_t* m_at;
    const char16_t* m_end;
};

// name.toUpper(), in place where the name is ASCII.
void upperCase(QString& name)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(name.constData());
    const char16_t* const end = p + name.size();
    bool lower = false;
    for (; p != end; ++p) {
        if (*p >= 0x80) {
            name = std::move(name).toUpper();
            return;
        }
        lower = lower || (*p >= u'a' && *p <= u'z');
    }
    if (!lower)
        return;
    for (QChar& c : name) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
}

} // namespace

bool readPlainBlobPairs(QStringView blob, QList<QPair<QString, QString>>& pairs)
{
    qsizetype first = 0;
    qsizetype last = blob.size();
    while (first < last && blob.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && blob.at(last - 1) == QLatin1Char(' '))
        --last;
    const char16_t* begin = reinterpret_cast<const char16_t*>(blob.utf16()) + first;
    PlainMemo memo(begin, begin + (last - first));
    if (memo.startsWith(QLatin1String("<?xml"))) {
        memo.skip(5);
        if (!memo.atSpace() || !memo.skipDeclaration())
            return false;
    }
    memo.skipSpace();
    QStringView root;
    if (!memo.openTag(root) || root == QStringView(u"NVP"))
        return false;
    const QStringView nvp(u"NVP");
    // The pairs' texts are written over those already in the list.
    qsizetype count = 0;
    for (;;) {
        memo.skipSpace();
        if (memo.closeTag(root))
            break;
        QStringView tag;
        if (!memo.openTag(tag) || tag != nvp)
            return false;
        if (count == pairs.size())
            pairs.append(QPair<QString, QString>());
        QString& name = pairs[count].first;
        QString& value = pairs[count].second;
        memo.skipSpace();
        QStringView nameTag;
        if (!memo.openTag(nameTag) || nameTag == nvp || !memo.text(name) ||
            !memo.closeTag(nameTag))
            return false;
        memo.skipSpace();
        QStringView valueTag;
        if (!memo.openTag(valueTag) || valueTag == nvp || !memo.text(value) ||
            !memo.closeTag(valueTag))
            return false;
        memo.skipSpace();
        if (!memo.closeTag(nvp))
            return false;
        upperCase(name);
        bool known = false;
        for (qsizetype i = 0; i < count; ++i) {
            const QString& earlier = pairs.at(i).first;
            if (earlier.size() == name.size() && earlier == name) {
                known = true;
                break;
            }
        }
        if (known)
            continue;
        if (count == kPlainPairLimit)
            return false;
        ++count;
    }
    pairs.resize(count);
    memo.skipSpace();
    return memo.atEnd();
}

void readBlobPairs(XmlDocument& parser, const QString& blob, const PairSink& add, FailureTrap& trap)
{
    int incomplete = 0;      // NVP elements with fewer than two children
    int firstIncomplete = 0; // the child count of the first of them
    bool overLimit = false;
    trap([&] {
        const QString text = trimBlanks(blob);
        // A refusal of the parser is no failure: the event simply has no pairs.
        if (!parser.loadXML(text))
            return;
        const qsizetype limit = text.size() + kNestedBlobTextAllowance;
        qsizetype handedOver = 0;
        parser.forEachElement(QStringLiteral("NVP"), [&](const XmlElement& element) {
            if (element.childCount() < 2) {
                if (incomplete++ == 0)
                    firstIncomplete = element.childCount();
                return true;
            }
            const QString name = element.childText(0);
            const QString value = element.childText(1);
            handedOver += name.size() + value.size();
            if (handedOver > limit) {
                overLimit = true;
                return false;
            }
            trap([&] { add(name, value); });
            return true;
        });
    });
    // One line for the memo, however many of its elements fail.
    if (incomplete > 0) {
        trap([&] {
            RuntimeError::raise(
                RuntimeError::ObjectNotSet,
                incomplete == 1
                    ? QStringLiteral("Object variable not set: NVP element with %1 child node(s)")
                          .arg(firstIncomplete)
                    : QStringLiteral("Object variable not set: %1 NVP elements with fewer than "
                                     "two child nodes")
                          .arg(incomplete));
        });
    }
    if (overLimit) {
        trap([&] {
            RuntimeError::raise(
                14, QStringLiteral("Out of string space: the pairs nested in this memo hold %1 "
                                   "characters more than the memo; the pairs after those are "
                                   "not read")
                        .arg(kNestedBlobTextAllowance));
        });
    }
}

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    if (first == 0 && last == text.size())
        return text;
    return text.mid(first, last - first);
}
