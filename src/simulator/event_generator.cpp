/*
 * Produces simulated security events whose content follows from a seed, a sequence number and a
 * time, so an event can be made again without replaying those before it. EventSeries walks
 * forward: it asks EventGenerator for the current event, then moves its clock by the gap before
 * the next. For one event the generator picks a host, a person and a domain from fixed lists, then
 * hands a Context to one of the kind functions, which fills in the texts and appends the
 * name-value pairs. Random numbers are drawn one after another from a generator private to that
 * event, so adding, removing or reordering a draw changes what the later draws yield. Gaps,
 * lateness and host facts have streams of their own and are untouched by such edits. nameValueXml
 * separately turns a finished list of pairs into XML.
 */
#include "simulator/event_generator.h"

#include <QStringBuilder>

#include <array>
#include <utility>

namespace
{

// SplitMix64: tiny, fast, and the same numbers everywhere.
class Rng
{
public:
    // Any seed will do, zero included, because next() adds an odd constant to the state before it
    // mixes.
    explicit Rng(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        // The state only ever steps by a fixed odd amount, so it visits all 2^64 values before it
        // repeats; the lines below scramble a copy and leave the state itself alone. Unsigned
        // overflow wraps here by design.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < n (n > 0), without the modulo's bias worth speaking of.
    std::uint32_t below(std::uint32_t n)
    {
        // Scales a 32-bit fraction instead of taking a remainder: with n = 100, a high word of
        // 0x80000000 is half the range and gives 50. The product of two 32-bit numbers cannot
        // overflow 64 bits. An n of 0 would give 0, which is not below n, so callers must pass at
        // least 1.
        return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
    }
    // lo <= result <= hi.
    int between(int lo, int hi)
    {
        // Both ends are included, hence the + 1: between(1, 4) calls below(4), which gives 0 to 3,
        // and adds 1. It needs lo <= hi, and hi - lo + 1 must fit in an int.
        return lo + static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1)));
    }
    // p runs from 0, which is never true, to 100, which is always true. A call uses up one random
    // number whatever the answer, so a test skipped by a short circuit leaves the stream one step
    // behind.
    bool percent(int p) { return below(100) < static_cast<std::uint32_t>(p); }
    // Returns a reference into the array. When the array is a temporary, the element has to be
    // used or copied within the same full expression, as the callers that pass a literal array do.
    // An entry listed several times is picked that many times as often, and the tables below set
    // their weights this way.
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& items)
    {
        return items[below(static_cast<std::uint32_t>(N))];
    }
    // The list must not be empty, since below(0) yields index 0.
    template <typename T> const T& pick(const std::vector<T>& items)
    {
        return items[below(static_cast<std::uint32_t>(items.size()))];
    }

private:
    std::uint64_t m_state;
};

// One well-mixed number from two, to seed the generator of one event.
std::uint64_t mix(std::uint64_t a, std::uint64_t b)
{
    // Multiplying by an odd constant, the exclusive or and the steps of next() can each be undone,
    // so for a fixed a two different values of b never give the same result. Two sequence numbers
    // in one stream therefore never share a seed.
    Rng r(a ^ (b * 0xD6E8FEB86659FD93ull));
    r.next();
    return r.next();
}

// These constants keep the streams apart: without them the gap, the lateness and the content of
// event k would all start from the same seed and be correlated. The first three are combined with
// the generator's seed. The host one is used alone, so the machines are the same for all seeds.
constexpr std::uint64_t kEventStream = 0x6576656E74ull; // "event"
constexpr std::uint64_t kGapStream = 0x676170ull;       // "gap"
constexpr std::uint64_t kLateStream = 0x6C617465ull;    // "late"
constexpr std::uint64_t kHostStream = 0x686F7374ull;    // "host"

// Gives exactly the number of digits asked for: short values are padded with zeros, long ones keep
// their low digits. With four digits 0x9A becomes "009a" and 0xABCDE becomes "bcde". Callers rely
// on the second case to pass a whole 64-bit draw and take just its last 6, 8 or 12 digits.
QString hex(std::uint64_t value, int digits, bool upper)
{
    QString s = QString::number(value, 16).rightJustified(digits, QLatin1Char('0')).right(digits);
    return upper ? s.toUpper() : s;
}

// Literals with characters outside Latin-1, or Latin-1 letters written in UTF-8, have to come
// through here; QString::fromLatin1 would turn each of their bytes into a character of its own.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Cuts text to width characters and drops the blanks that would then end
// it, which the table could not keep apart from its padding.
QString fit(QString text, int width)
{
    // Cutting comes first because the cut can expose a blank: "Device blocked" at width 7 becomes
    // "Device " and then "Device". A text that already fits loses its trailing blanks as well. The
    // width counts UTF-16 units, not bytes.
    if (text.size() > width)
        text.truncate(width);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// ---------------------------------------------------------------------------
// The population the events speak of: people, machines, files, devices.

struct Person {
    QString login;
    QString fullName;
};

// One simulated machine. hosts() fills in all the fields once, and event() copies them into an
// event unchanged, so a machine keeps its address, agent and location from one event to the next.
struct Host {
    QString name;
    QString ip;
    QString agentDescription;
    QString agentVersion;
    // Index into the site and city tables inside hosts(). Name, address, description and location
    // all derive from it, which keeps them consistent with one another.
    int site;
    QString workstationId;
    QString description;
    QString location;
    QString operatingSystem;
    QString agentId;
    QString agentDllVersion;
};

// The repeated entry is a weight: three of five picks give the first domain.
const std::vector<QString>& domains()
{
    static const std::vector<QString> list = {u("CORP"), u("CORP"), u("CORP"), u("EMEA"), u("LAB")};
    return list;
}

// Built on the first call and kept until the program ends, so the references that event() takes
// into it stay valid. The position in the list decides who is picked for a given draw, so
// inserting or reordering people changes the events of existing seeds.
const std::vector<Person>& people()
{
    static const std::vector<Person> list = {
        {u("jmüller"), u("Jana Müller")},
        {u("fgarcía"), u("Félix García")},
        {u("lnoël"), u("Léa Noël")},
        {u("tkowalski"), u("Tomasz Kowalski")},
        {u("schen"), u("Sarah Chen")},
        {u("rpatel"), u("Ravi Patel")},
        {u("ajönsson"), u("Anna Jönsson")},
        {u("mbrandt"), u("Markus Brandt")},
        {u("eöztürk"), u("Emre Öztürk")},
        {u("kdubois"), u("Karine Dubois")},
        {u("pnovák"), u("Petr Novák")},
        {u("bweiß"), u("Bernd Weiß")},
        {u("cmartín"), u("Carmen Martín")},
        {u("dokafor"), u("David Okafor")},
        {u("hsato"), u("Hiro Sato")},
        {u("iandersen"), u("Ingrid Andersen")},
        {u("nbianchi"), u("Nicolò Bianchi")},
        {u("zfischer"), u("Zoë Fischer")},
        {u("administrator"), u("Administrator")},
        {u("svc_backup"), u("Backup service account")},
        {u("svc_sqlhost"), u("Database host account")},
    };
    return list;
}

// Lays random bits out as a version 4 UUID in upper case. The fixed bits are 0x4000 in the third
// group, the version, and 0x8000 in the fourth, the variant; the other 122 bits are random. It
// always uses two draws, taken in separate statements so that their order is fixed.
QString guid(Rng& rng)
{
    const std::uint64_t a = rng.next();
    const std::uint64_t b = rng.next();
    return hex(a >> 32, 8, true) % QLatin1Char('-') % hex((a >> 16) & 0xFFFF, 4, true) %
           QLatin1Char('-') % hex(0x4000 | (a & 0x0FFF), 4, true) % QLatin1Char('-') %
           hex(0x8000 | ((b >> 48) & 0x3FFF), 4, true) % QLatin1Char('-') %
           hex(b & 0xFFFFFFFFFFFFull, 12, true);
}

// Builds 240 machines on the first call, spread evenly over six sites. The first 18 are servers,
// three to a site, and the rest are workstations. As the random facts are seeded by the index
// alone, appending machines leaves the facts of earlier ones as they were, though it changes which
// machine an event picks.
const std::vector<Host>& hosts()
{
    static const std::vector<Host> list = [] {
        const std::array<const char*, 6> sites = {"BER", "PAR", "MAD", "LON", "NYC", "WAW"};
        const std::array<const char*, 5> versions = {"5.2.1187", "5.2.1204", "5.3.0412", "5.3.0419",
                                                     "4.9.2210"};
        const std::array<const char*, 6> cities = {"Berlin", "Paris",    "Madrid",
                                                   "London", "New York", "Warsaw"};
        const std::array<const char*, 2> serverSystems = {"Windows Server 2019 Standard",
                                                          "Windows Server 2022 Datacenter"};
        const std::array<const char*, 4> desktopSystems = {
            "Windows 10 Enterprise 22H2", "Windows 10 Enterprise 22H2",
            "Windows 11 Enterprise 23H2", "Windows 11 Pro 23H2"};
        std::vector<Host> out;
        for (int i = 0; i < 240; ++i) {
            Host h;
            // Has to be set before anything else, because the lines below read it. Index 0 becomes
            // SRV-BER-01, index 17 becomes SRV-WAW-03 and index 18, the first workstation, becomes
            // WS-BER-1666. The highest index gives 239 * 37 = 8843, below 9000, so the modulo
            // never wraps and no two workstations share a name.
            h.site = i % int(sites.size());
            const QString site = QString::fromLatin1(sites[std::size_t(h.site)]);
            if (i < 18)
                h.name =
                    QStringLiteral("SRV-") % site % QStringLiteral("-") %
                    QString::number(i / int(sites.size()) + 1).rightJustified(2, QLatin1Char('0'));
            else
                h.name = QStringLiteral("WS-") % site % QStringLiteral("-") %
                         QString::number(1000 + (i * 37) % 9000);
            // Index 75 is at site 3 and gets 10.13.2.95. The last number repeats after 200
            // machines, but by then the third has moved on, so addresses stay unique. The leading
            // "10." matters: the logon and firewall events test for it to tell an inside address
            // from an outside one.
            h.ip = QStringLiteral("10.%1.%2.%3").arg(10 + h.site).arg(1 + i / 60).arg(20 + i % 200);
            // "Quor Endpoint Agent – WS-BER-1037": the dash is Windows-1252's 0x96.
            h.agentDescription = QStringLiteral("Quor Endpoint Agent ") % QChar(0x2013) %
                                 QStringLiteral(" ") % h.name;
            // The division by 5 shifts the cycle by one step after every five machines, so the
            // version does not simply follow the index: machine 0 takes entry 0, and machine 5
            // takes (35 + 1) % 5 = 1.
            h.agentVersion = QString::fromLatin1(versions[std::size_t((i * 7 + i / 5) % 5)]);
            // A generator of the machine's own, so that these facts use none
            // of the events' random numbers.
            Rng own(mix(kHostStream, static_cast<std::uint64_t>(i)));
            // Uses the same limit as the naming above; the two have to change together, or a
            // machine named as a server would get a workstation's description and system.
            const bool server = i < 18;
            h.workstationId = guid(own);
            h.description =
                (server ? QStringLiteral("Server, ") : QStringLiteral("Workstation, ")) %
                QString::fromLatin1(cities[std::size_t(h.site)]) % QStringLiteral(" office");
            // Each branch is converted to QString because the two concatenations have different
            // builder types, which the conditional operator could not bring to a common one.
            const QString place =
                server ? QString(QStringLiteral(", data centre rack ") %
                                 QString::number(1 + own.below(12)))
                       : QString(QStringLiteral(", floor ") % QString::number(own.below(6)) %
                                 QStringLiteral(", room ") % QString::number(100 + own.below(40)));
            h.location = QString::fromLatin1(cities[std::size_t(h.site)]) % place;
            h.operatingSystem = QString::fromLatin1(
                server ? serverSystems[own.below(std::uint32_t(serverSystems.size()))]
                       : desktopSystems[own.below(std::uint32_t(desktopSystems.size()))]);
            h.agentId = guid(own);
            h.agentDllVersion =
                h.agentVersion % QStringLiteral(".") % QString::number(own.below(4));
            out.push_back(std::move(h));
        }
        return out;
    }();
    return list;
}

// The last number stops short of 0 and 255, the network and broadcast addresses of these ranges.
// None of the prefixes begins with "10.", so callers can recognise the result as external by its
// text.
QString externalIp(Rng& rng)
{
    // The documentation ranges: addresses that belong to no one.
    static const std::array<const char*, 3> nets = {"192.0.2.", "198.51.100.", "203.0.113."};
    return QString::fromLatin1(rng.pick(nets)) + QString::number(rng.between(1, 254));
}

// Only the shape of a digest: four draws of 16 lower-case digits make the 64 characters. Nothing
// is hashed, so the same file name carries a different value in each event.
QString sha256(Rng& rng)
{
    QString out;
    out.reserve(64);
    for (int i = 0; i < 4; ++i)
        out += hex(rng.next(), 16, false);
    return out;
}

QString quoted(const QString& text)
{
    // Typographic quotes, 0x93 and 0x94 in Windows-1252.
    return QChar(0x201C) % text % QChar(0x201D);
}

QString dash()
{
    return QStringLiteral(" ") % QChar(0x2013) % QStringLiteral(" ");
}

// What a kind function works with, held entirely by reference. It is only valid while event() is
// running, and what is written through it lands directly in the event being built. The generator
// is shared too, so the draws a kind function makes follow on from those event() has already made.
struct Context {
    Rng& rng;
    SecurityEvent& event;
    const Host& host;
    const Person& person;
    const QString& domain;

    // Pairs keep the order in which they are added, and that is the order nameValueXml writes them
    // in. Names are read as Latin-1, whereas values arrive already decoded.
    void add(const char* name, QString value)
    {
        event.pairs.push_back({QString::fromLatin1(name), std::move(value)});
    }
    // Gives the same text as the event's sourceUser, so description and source agree.
    QString account() const { return domain % QLatin1Char('\\') % person.login; }
};

// A file somewhere a user or a program would put it.
QString userFilePath(Rng& rng, const Person& person, const QString& file)
{
    // Each place is equally likely. The temporary folder takes a second draw for its random name,
    // so the number of draws depends on the case chosen.
    switch (rng.below(5)) {
    case 0:
        return QStringLiteral("C:\\Users\\") % person.login % QStringLiteral("\\Downloads\\") %
               file;
    case 1:
        return QStringLiteral("C:\\Users\\") % person.login %
               QStringLiteral("\\AppData\\Local\\Temp\\") % hex(rng.next(), 8, false) %
               QLatin1Char('\\') % file;
    case 2:
        return QStringLiteral("C:\\Users\\") % person.login % QStringLiteral("\\Desktop\\") % file;
    case 3:
        return u("D:\\Projekte\\Übersicht\\") % file;
    default:
        return QStringLiteral("E:\\") % file;
    }
}

// ---------------------------------------------------------------------------
// The kinds of event

void logonSucceeded(Context& c)
{
    struct LogonType {
        int code;
        const char* word;
        bool remote;
    };
    // Half the picks are interactive logons and the other three kinds get a sixth each. The code
    // ends up as the last part of the event id, and remote decides whether a source address is
    // drawn at all.
    static const std::array<LogonType, 6> types = {{{2, "Interactive", false},
                                                    {2, "Interactive", false},
                                                    {2, "Interactive", false},
                                                    {3, "Network", true},
                                                    {10, "RemoteInteractive", true},
                                                    {11, "CachedInteractive", false}}};
    const LogonType& t = c.rng.pick(types);
    // A remote logon comes from one of the known machines in 85 of 100 cases and from outside
    // otherwise. Local ones show the loopback address and use no draw.
    const QString source = t.remote
                               ? (c.rng.percent(85) ? c.rng.pick(hosts()).ip : externalIp(c.rng))
                               : QStringLiteral("127.0.0.1");
    SecurityEvent& e = c.event;
    e.id = QStringLiteral("1001-01-") % QString::number(t.code);
    e.type = 0;
    // A remote desktop logon from outside stands out with severity 3. With one pick in six being
    // code 10 and 15 percent of those external, that is about 2.5 percent of successful logons.
    // The others get 0 or, less often, 1. The conditional skips the percent draw when 3 is chosen.
    e.severity =
        t.code == 10 && !source.startsWith(QLatin1String("10.")) ? 3 : (c.rng.percent(85) ? 0 : 1);
    e.category = QStringLiteral("Authentication");
    e.name = QStringLiteral("Successful logon");
    e.subject = c.account();
    e.description = QStringLiteral("User ") % c.account() % QStringLiteral(" logged on to ") %
                    c.host.name % QStringLiteral(" (") % QString::fromLatin1(t.word) %
                    QStringLiteral(")");
    c.add("UserName", c.person.login);
    c.add("FullName", c.person.fullName);
    c.add("Domain", c.domain);
    c.add("Workstation", c.host.name);
    c.add("LogonType", QString::number(t.code));
    c.add("SourceIP", source);
    // The test of the code comes first, so the draw is made for network logons only; the other
    // types always show Kerberos.
    c.add("AuthPackage",
          t.code == 3 && c.rng.percent(30) ? QStringLiteral("NTLM") : QStringLiteral("Kerberos"));
    c.add("LogonID", QStringLiteral("0x") % hex(c.rng.next() & 0xFFFFFF, 6, true));
}

void logonFailed(Context& c)
{
    struct Reason {
        int code;
        const char* text;
    };
    // Ten rows make the weights easy to read: five wrong passwords, two unknown names and one each
    // of the rest. Rows with the same code must keep the same text, since the id shows the code
    // and the description the text.
    static const std::array<Reason, 10> reasons = {{{1, "wrong password"},
                                                    {1, "wrong password"},
                                                    {1, "wrong password"},
                                                    {1, "wrong password"},
                                                    {1, "wrong password"},
                                                    {2, "unknown user name"},
                                                    {2, "unknown user name"},
                                                    {5, "account disabled"},
                                                    {6, "password expired"},
                                                    {7, "account locked out"}}};
    const Reason& r = c.rng.pick(reasons);
    const QString source = c.rng.percent(70) ? c.rng.pick(hosts()).ip : externalIp(c.rng);
    const bool lockout = r.code == 7;
    // A lockout reports at least 5 attempts and the other failures at most 4, so the count never
    // contradicts the reason.
    const int attempts = lockout ? c.rng.between(5, 12) : c.rng.between(1, 4);
    SecurityEvent& e = c.event;
    e.id = QStringLiteral("1001-02-") % QString::number(r.code);
    e.type = lockout ? 2 : 1;
    // Other failures start at 3 or 4 and gain one from the third attempt on, so they range from 3
    // to 5 and stay below the 6 or 7 of a lockout.
    e.severity = lockout ? c.rng.between(6, 7) : c.rng.between(3, 4) + (attempts > 2 ? 1 : 0);
    e.category = QStringLiteral("Authentication");
    e.name = lockout ? QStringLiteral("Account locked out") : QStringLiteral("Failed logon");
    e.subject = c.account();
    e.description = QStringLiteral("Logon failed for ") % c.account() % QStringLiteral(" from ") %
                    source % dash() % QString::fromLatin1(r.text);
    c.add("UserName", c.person.login);
    c.add("Domain", c.domain);
    c.add("Workstation", c.host.name);
    c.add("SourceIP", source);
    c.add("FailureReason", QString::fromLatin1(r.text));
    c.add("FailedAttempts", QString::number(attempts));
    c.add("AuthPackage", c.rng.percent(60) ? QStringLiteral("Kerberos") : QStringLiteral("NTLM"));
    // The extra pair appears only for a lockout, so readers of the pairs cannot count on finding
    // it in each failed logon.
    if (lockout)
        c.add("LockoutMinutes", QString::number(c.rng.pick(std::array<int, 3>{15, 30, 60})));
}

void policyViolated(Context& c)
{
    // The three entries in files are file names for all rules except code 6, where they are host
    // names; the branch on that code below treats them accordingly.
    struct Rule {
        int code;
        const char* name;
        const char* policy;
        const char* files[3];
    };
    static const std::array<Rule, 4> rules = {{
        {1,
         "Application blocked",
         "Unsigned software",
         {"setup_tool.exe", "portable_chat.exe", u8"Lösung_v2.exe"}},
        {2, "Script blocked", "Script control", {"update.js", "invoice_check.vbs", "cleanup.ps1"}},
        {4,
         "Macro blocked",
         "Office macros from the Internet",
         {u8"Rechnung_März.docm", "Q3_budget.xlsm", u8"résumé_final.docm"}},
        {6,
         "Web access blocked",
         "Web categories",
         {"freegames.example", "filedrop.example", "tracker.example"}},
    }};
    const Rule& r = c.rng.pick(rules);
    // The 3 must match the size of the files array in Rule, and each rule has to fill all three
    // entries, since an absent one would be a null pointer.
    const QString target = u(r.files[c.rng.below(3)]);
    SecurityEvent& e = c.event;
    e.id = QStringLiteral("2001-03-") % QString::number(r.code);
    e.type = 1;
    e.severity = c.rng.between(4, 6);
    e.category = QStringLiteral("Application control");
    e.name = QString::fromLatin1(r.name);
    c.add("PolicyName", u(r.policy));
    c.add("RuleID", QStringLiteral("R-") % QString::number(2000 + c.rng.below(120)));
    if (r.code == 6) {
        // Just the last six hexadecimal digits of the draw form the path. The finished address is
        // kept in a variable so that the description and the URL pair show the same one.
        const QString url =
            QStringLiteral("http://") % target % QStringLiteral("/") % hex(c.rng.next(), 6, false);
        e.subject = target;
        e.description =
            QStringLiteral("Policy ") % quoted(u(r.policy)) % QStringLiteral(" blocked ") % url;
        c.add("URL", url);
        c.add("WebCategory",
              c.rng.percent(50) ? QStringLiteral("Gambling") : QStringLiteral("File sharing"));
        c.add("ProcessPath", QStringLiteral("C:\\Program Files\\Browser\\browser.exe"));
    } else {
        // The path is built once and used twice, because a second call would draw a different
        // folder. It takes the same person as the UserName pair, so a path inside a user's profile
        // belongs to the user reported.
        const QString path = userFilePath(c.rng, c.person, target);
        e.subject = target;
        e.description =
            QStringLiteral("Policy ") % quoted(u(r.policy)) % QStringLiteral(" blocked ") % path;
        c.add("ProcessPath", path);
        c.add("SHA256", sha256(c.rng));
    }
    c.add("UserName", c.person.login);
    c.add("Workstation", c.host.name);
    c.add("Action", QStringLiteral("Blocked"));
}

void malwareDetected(Context& c)
{
    static const std::array<const char*, 8> threats = {
        "Trojan.Win32.Veltrix.A", "Worm.Usbrun.B",        "Ransom.Crylok.C",
        "PUA.Adbundle.Toolbar",   "Backdoor.Quietgate.D", "Exploit.DocMacro.Gen",
        "Spy.Keyharvest.E",       "Hacktool.Credgrab.F"};
    static const std::array<const char*, 8> files = {
        "invoice_8812.pdf.exe", u8"Rechnung_März.docm", "setup_crack.exe", u8"résumé_2.doc.scr",
        "driver_update.js",     "photos.zip",           "autorun.inf",     u8"Übersicht_Q3.xlsm"};
    struct Outcome {
        int code;
        const char* action;
    };
    // Six in ten are quarantined, two deleted, one cleaned and one fails. Code 9 is tested below
    // for the name and the severity, so renumbering it means changing those tests too.
    static const std::array<Outcome, 10> outcomes = {{{1, "Quarantined"},
                                                      {1, "Quarantined"},
                                                      {1, "Quarantined"},
                                                      {1, "Quarantined"},
                                                      {1, "Quarantined"},
                                                      {1, "Quarantined"},
                                                      {2, "Deleted"},
                                                      {2, "Deleted"},
                                                      {3, "Cleaned"},
                                                      {9, "Action failed"}}};
    const QString threat = QString::fromLatin1(c.rng.pick(threats));
    const QString file = u(c.rng.pick(files));
    const QString path = userFilePath(c.rng, c.person, file);
    const Outcome& o = c.rng.pick(outcomes);
    SecurityEvent& e = c.event;
    e.id = QStringLiteral("3001-01-") % QString::number(o.code);
    e.type = 2;
    // A failed action always gets 9, above the 7 or 8 of a handled detection, and makes no draw.
    e.severity = o.code == 9 ? 9 : c.rng.between(7, 8);
    e.category = QStringLiteral("Malware protection");
    e.name =
        o.code == 9 ? QStringLiteral("Malware not removed") : QStringLiteral("Malware detected");
    e.subject = file;
    e.description =
        threat % QStringLiteral(" in ") % path % dash() % QString::fromLatin1(o.action).toLower();
    c.add("ThreatName", threat);
    // Takes the part before the first dot: "Trojan.Win32.Veltrix.A" gives "Trojan". New threat
    // names must begin with their type for this to hold.
    c.add("ThreatType", threat.section(QLatin1Char('.'), 0, 0));
    c.add("FilePath", path);
    c.add("FileSize", QString::number(c.rng.between(1200, 4800000)));
    c.add("SHA256", sha256(c.rng));
    // The second draw happens only if the first fails, so the shares are 70, 15 and 15 percent.
    c.add("DetectionSource", c.rng.percent(70)
                                 ? QStringLiteral("Real-time scan")
                                 : (c.rng.percent(50) ? QStringLiteral("Scheduled scan")
                                                      : QStringLiteral("On-demand scan")));
    c.add("Action", QString::fromLatin1(o.action));
    c.add("UserName", c.person.login);
    c.add("Workstation", c.host.name);
    c.add("EngineVersion", QStringLiteral("2.14.") % QString::number(c.rng.between(1, 9)));
    // Uses the event's date, which event() has to set before it calls this function. That date
    // already includes any lateness, so the version matches the day the event carries, followed by
    // .01 to .04.
    c.add("SignatureVersion", c.event.date.toString(QStringLiteral("yyyy.MM.dd")) %
                                  QStringLiteral(".0") % QString::number(c.rng.between(1, 4)));
}

// Rows from the same vendor carry the same vendorId, as would be expected of real USB devices; a
// new row for a known vendor should repeat it.
struct Device {
    const char* deviceClass;
    const char* kind;
    const char* vendor;
    const char* product;
    std::uint16_t vendorId;
};

const std::array<Device, 7>& devices()
{
    static const std::array<Device, 7> list = {{
        {"DiskDrive", "USB storage device", "Kingsfield", "DataVault 32 GB", 0x1B2C},
        {"DiskDrive", "USB storage device", "Norvik", "PocketDrive 64 GB", 0x2E8A},
        {"DiskDrive", "USB storage device", u8"Valdéz Digital", "FlashKey 16 GB", 0x3F11},
        {"DiskDrive", "USB storage device", "Brightlake", "SSD Travel 1 TB", 0x4A07},
        {"WPD", "Portable device", "Tessaro", "Aurora X5 phone", 0x5C33},
        {"HIDClass", "Input device", "Norvik", "Ergo Keyboard K2", 0x2E8A},
        {"Image", "Imaging device", "Tessaro", "DocCam 200", 0x5C33},
    }};
    return list;
}

// Serves both outcomes of plugging in a device. The identity of the device is drawn and added
// first in either case, and only then does blocked decide between a plain connection and a
// policy's action.
void deviceChanged(Context& c, bool blocked)
{
    const Device& d = c.rng.pick(devices());
    const QString vendor = u(d.vendor);
    const QString friendly = vendor % QLatin1Char(' ') % QString::fromLatin1(d.product);
    const bool storage = QLatin1String(d.deviceClass) == QLatin1String("DiskDrive");
    // A letter from E to H. It is drawn for all devices, including those that never show it, so
    // the draws that follow come at the same position for each class of device.
    const QString drive =
        QString(QChar(static_cast<char16_t>(u'E' + c.rng.below(4)))) % QLatin1Char(':');
    SecurityEvent& e = c.event;
    e.category = QStringLiteral("Device control");
    e.subject = friendly;
    c.add("DeviceClass", QString::fromLatin1(d.deviceClass));
    c.add("VendorID", QStringLiteral("0x") % hex(d.vendorId, 4, true));
    c.add("ProductID", QStringLiteral("0x") % hex(c.rng.below(0x10000), 4, true));
    // The low 12 digits of one draw, so the same product shows up with a different serial number
    // each time.
    c.add("SerialNumber", hex(c.rng.next(), 12, true));
    c.add("FriendlyName", friendly);
    c.add("BusType", QStringLiteral("USB"));
    // The last part of the id tells the classes apart: 1 for disks, 2 for the class starting with
    // W and 3 for the remaining ones. A new class starting with W would be counted as 2.
    if (!blocked) {
        e.id = QStringLiteral("4001-01-") %
               QString::number(storage ? 1 : (d.deviceClass[0] == 'W' ? 2 : 3));
        e.type = 0;
        e.severity = storage ? 2 : 1;
        e.name = QStringLiteral("Device connected");
        e.description = QString::fromLatin1(d.kind) % QStringLiteral(" connected: ") % friendly %
                        (storage ? QStringLiteral(" (") % drive % QLatin1Char(')') : QString());
        if (storage)
            c.add("DriveLetter", drive);
    } else {
        // Only storage can be made read-only; for other devices the short circuit skips the draw
        // and they are blocked outright.
        const bool readOnly = storage && c.rng.percent(35);
        // Some names contain an ampersand or angle brackets. They are stored here as plain text
        // and escaped only when nameValueXml writes them.
        static const std::array<const char*, 3> policies = {u8"Removable media – R&D lab",
                                                            "Removable media – default",
                                                            "Portable devices <none allowed>"};
        const QString policy = u(c.rng.pick(policies));
        e.id = QStringLiteral("4001-02-") % QString::number(readOnly ? 4 : 1);
        e.type = 1;
        e.severity = readOnly ? 4 : c.rng.between(5, 6);
        e.name =
            readOnly ? QStringLiteral("Device set to read-only") : QStringLiteral("Device blocked");
        e.description =
            QString::fromLatin1(d.kind) %
            (readOnly ? QStringLiteral(" set to read-only by ") : QStringLiteral(" blocked by ")) %
            quoted(policy) % QStringLiteral(": ") % friendly;
        c.add("PolicyName", policy);
        c.add("Action", readOnly ? QStringLiteral("Read-only") : QStringLiteral("Blocked"));
    }
    c.add("UserName", c.person.login);
    c.add("Workstation", c.host.name);
}

void connectionBlocked(Context& c)
{
    struct Port {
        int port;
        const char* protocol;
        const char* rule;
    };
    static const std::array<Port, 7> inboundPorts = {
        {{445, "TCP", "Block inbound SMB"},
         {3389, "TCP", "Block inbound remote desktop"},
         {135, "TCP", "Block inbound RPC"},
         {5985, "TCP", "Block inbound remote management"},
         {137, "UDP", "Block NetBIOS"},
         {1900, "UDP", "Block SSDP"},
         {23, "TCP", "Default inbound – deny"}}};
    static const std::array<const char*, 4> outboundPrograms = {
        "C:\\Program Files\\Browser\\browser.exe", "C:\\Tools\\tunnel.exe",
        "C:\\ProgramData\\svchelper\\svchelper32.exe",
        u8"C:\\Users\\Public\\Bibliothèque\\sync.exe"};
    const bool inbound = c.rng.percent(70);
    SecurityEvent& e = c.event;
    e.category = QStringLiteral("Firewall");
    e.name = QStringLiteral("Connection blocked");
    QString remote;
    if (inbound) {
        // The remote side is external in 60 of 100 cases and otherwise one of the known machines,
        // which may happen to be the reporting host itself.
        const Port& p = c.rng.pick(inboundPorts);
        remote = c.rng.percent(60) ? externalIp(c.rng) : c.rng.pick(hosts()).ip;
        const int sourcePort = c.rng.between(1025, 65535);
        e.id = QStringLiteral("5001-01-1");
        // Relies on the address plan in hosts(), where the addresses begin with "10.". Blocked
        // traffic from inside is rated higher, at 4 or 5 with type 1, than the usual noise from
        // outside, at 2 or 3 with type 0.
        const bool external = !remote.startsWith(QLatin1String("10."));
        e.type = external ? 0 : 1;
        e.severity = external ? c.rng.between(2, 3) : c.rng.between(4, 5);
        e.description = QStringLiteral("Inbound ") % QString::fromLatin1(p.protocol) %
                        QStringLiteral(" connection from ") % remote % QLatin1Char(':') %
                        QString::number(sourcePort) % QStringLiteral(" to port ") %
                        QString::number(p.port) % QStringLiteral(" blocked");
        c.add("Direction", QStringLiteral("Inbound"));
        c.add("Protocol", QString::fromLatin1(p.protocol));
        c.add("SourceIP", remote);
        c.add("SourcePort", QString::number(sourcePort));
        c.add("DestinationIP", c.host.ip);
        c.add("DestinationPort", QString::number(p.port));
        c.add("RuleName", u(p.rule));
    } else {
        remote = externalIp(c.rng);
        const QString program = u(c.rng.pick(outboundPrograms));
        // pick returns a reference into the temporary array, so the value is copied into an int
        // before the array goes away at the end of the statement.
        const int port = c.rng.pick(std::array<int, 5>{4444, 6667, 8080, 443, 53});
        e.id = QStringLiteral("5001-01-2");
        e.type = 1;
        e.severity = c.rng.between(4, 6);
        // A section index of -1 means the last part, so "C:\Tools\tunnel.exe" is shown as
        // "tunnel.exe" while the ProcessPath pair keeps the full path.
        e.description = QStringLiteral("Outbound connection of ") %
                        program.section(QLatin1Char('\\'), -1) % QStringLiteral(" to ") % remote %
                        QLatin1Char(':') % QString::number(port) % QStringLiteral(" blocked");
        c.add("Direction", QStringLiteral("Outbound"));
        c.add("Protocol", QStringLiteral("TCP"));
        c.add("SourceIP", c.host.ip);
        // The range set aside for dynamic ports, from which a client's own end of a connection is
        // normally taken.
        c.add("SourcePort", QString::number(c.rng.between(49152, 65535)));
        c.add("DestinationIP", remote);
        c.add("DestinationPort", QString::number(port));
        c.add("ProcessPath", program);
        c.add("RuleName", QStringLiteral("Outbound application control"));
    }
    // In both directions the subject is the other side, never the reporting machine.
    e.subject = remote;
    c.add("Workstation", c.host.name);
}

void serviceChanged(Context& c)
{
    struct Service {
        const char* name;
        const char* display;
        const char* image;
        const char* account;
    };
    static const std::array<Service, 6> services = {{
        {"Spooler", "Print Spooler", "C:\\Windows\\System32\\spoolsv.exe", "LocalSystem"},
        {"QuorAgent", "Quor Endpoint Agent", "C:\\Program Files\\Quor\\Agent\\quoragent.exe",
         "LocalSystem"},
        {"BackupSvc", "Nightly Backup", "C:\\Program Files\\Backup\\backupsvc.exe",
         ".\\svc_backup"},
        {"SqlHost", "Database Host", "D:\\Database\\bin\\sqlhost.exe", ".\\svc_sqlhost"},
        {"RemoteHelp", "Remote Support Helper", "C:\\Program Files\\RemoteHelp\\rhelper.exe",
         "LocalService"},
        {"TelemetryRelay", u8"Télémetry Relay", "C:\\Program Files\\Relay\\relay.exe",
         "NetworkService"},
    }};
    // A row bundles everything that must agree about one change: the texts, the states before and
    // after, the type and the range the severity is drawn from, both ends included.
    struct Change {
        int code;
        const char* name;
        const char* verb;
        const char* before;
        const char* after;
        int type;
        int severityLow;
        int severityHigh;
    };
    // The order of the rows does not matter for the odds, only their number: starts and stops have
    // three of nine each, and the install, the start type change and the crash one each.
    static const std::array<Change, 9> changes = {{
        {1, "Service started", "started", "Stopped", "Running", 0, 0, 1},
        {1, "Service started", "started", "Stopped", "Running", 0, 0, 1},
        {2, "Service stopped", "stopped", "Running", "Stopped", 0, 1, 2},
        {2, "Service stopped", "stopped", "Running", "Stopped", 0, 1, 2},
        {3, "Service installed", "installed", "", "Stopped", 1, 5, 6},
        {4, "Service start type changed", "changed to start manually", "Running", "Running", 1, 3,
         4},
        {7, "Service terminated", "terminated unexpectedly", "Running", "Stopped", 2, 6, 7},
        {2, "Service stopped", "stopped", "Running", "Stopped", 0, 1, 2},
        {1, "Service started", "started", "Stopped", "Running", 0, 0, 1},
    }};
    const Change& ch = c.rng.pick(changes);
    // A new service is usually something nobody asked for.
    const Service installed = {"svchelper32", "System Helper",
                               "C:\\ProgramData\\svchelper\\svchelper32.exe", "LocalSystem"};
    // Six in ten installs use the service above, about 7 percent of all service events; the
    // others, and all other changes, use the table. Both branches are existing objects of the same
    // type, so the reference points at one of them and no temporary is involved.
    const Service& s = ch.code == 3 && c.rng.percent(60) ? installed : c.rng.pick(services);
    const QString display = u(s.display);
    SecurityEvent& e = c.event;
    e.id = QStringLiteral("6001-01-") % QString::number(ch.code);
    e.type = ch.type;
    e.severity = c.rng.between(ch.severityLow, ch.severityHigh);
    e.category = QStringLiteral("System services");
    e.name = QString::fromLatin1(ch.name);
    e.subject = QString::fromLatin1(s.name);
    e.description = QStringLiteral("Service ") % quoted(display) % QStringLiteral(" (") %
                    QString::fromLatin1(s.name) % QStringLiteral(") ") %
                    QString::fromLatin1(ch.verb) % QStringLiteral(" on ") % c.host.name;
    c.add("ServiceName", QString::fromLatin1(s.name));
    c.add("DisplayName", display);
    // Empty for an installation, as a new service had no earlier state; the pair is still written.
    c.add("PreviousState", QString::fromLatin1(ch.before));
    c.add("NewState", QString::fromLatin1(ch.after));
    c.add("StartType", ch.code == 4 ? QStringLiteral("Manual") : QStringLiteral("Automatic"));
    c.add("ImagePath", QString::fromLatin1(s.image));
    c.add("Account", QString::fromLatin1(s.account));
    c.add("Workstation", c.host.name);
}

// Covers element text only, which is why quotation marks stay as they are; it would not do for
// attribute values.
QString escapeXml(const QString& text)
{
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    auto special = [](QChar c) { return c == u'&' || c == u'<' || c == u'>'; };
    qsizetype i = 0;
    // Most of the work is avoided for plain text: if the scan reaches the end, the input is
    // returned as it is, which Qt shares rather than copies.
    while (i < n && !special(data[i]))
        ++i;
    if (i == n)
        return text;
    QString out = text.left(i);
    // Continues from the first special character in a single pass over the input, so the ampersand
    // of a replacement is never escaped a second time. Chained replacements would have to handle
    // the ampersand first to get the same effect.
    for (; i < n; ++i) {
        switch (data[i].unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += data[i];
            break;
        }
    }
    return out;
}

} // namespace

// Keeps the order of the pairs and does not merge duplicates. An empty list still gives a complete
// document with an empty EventData element.
QString nameValueXml(const std::vector<NameValuePair>& pairs)
{
    QString xml;
    // A guess that saves reallocations, not a limit: 12 pairs reserve 80 + 96 * 12 = 1232
    // characters, and longer values simply make the string grow.
    xml.reserve(80 + 48 * qsizetype(pairs.size()) * 2);
    // The result is still a Unicode QString, so this declaration becomes true only when the text
    // is encoded as Windows-1252.
    xml += QLatin1String("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<EventData>");
    for (const NameValuePair& p : pairs) {
        xml += QLatin1String("\r\n<NVP><Name>");
        xml += escapeXml(p.name);
        xml += QLatin1String("</Name><Value>");
        xml += escapeXml(p.value);
        xml += QLatin1String("</Value></NVP>");
    }
    xml += QLatin1String("\r\n</EventData>");
    return xml;
}

EventGenerator::EventGenerator(std::uint64_t seed) : m_seed(seed) {}

// The time in milliseconds between event sequence - 1 and event sequence. It depends on the seed
// and the number alone, so span() and EventSeries arrive at the same times independently.
std::int64_t EventGenerator::gapBefore(std::int64_t sequence) const
{
    Rng rng(mix(m_seed ^ kGapStream, static_cast<std::uint64_t>(sequence)));
    // Bursts of related events, a steady trickle, and quiet stretches.
    const std::uint32_t band = rng.below(100);
    // The limits are cumulative, giving shares of 20, 50, 25 and 5 percent. The average gap is 305
    // + 7750 + 18750 + 12000 = 38805 ms, or roughly 2200 events a day; changing a band changes
    // that rate.
    if (band < 20)
        return rng.between(50, 3'000);
    if (band < 70)
        return rng.between(1'000, 30'000);
    if (band < 95)
        return rng.between(30'000, 120'000);
    return rng.between(120'000, 360'000);
}

std::int64_t EventGenerator::lateBy(std::int64_t sequence) const
{
    // With no late share the answer is known without seeding a generator.
    if (m_lateShare <= 0)
        return 0;
    Rng rng(mix(m_seed ^ kLateStream, static_cast<std::uint64_t>(sequence)));
    // Keeps 53 bits, as many as a double holds exactly, and divides by 2^53, so the result is at
    // least 0 and always below 1. A share of 0.02 makes about one event in fifty late, and a share
    // of 1 makes them all late.
    const double draw = static_cast<double>(rng.next() >> 11) / static_cast<double>(1ull << 53);
    if (draw >= m_lateShare)
        return 0;
    constexpr std::int64_t hour = 3'600'000;
    // Most come back within the day; some were offline for days.
    if (rng.percent(70))
        return rng.between(1, 23) * hour + rng.between(0, 3'599'999);
    // One to three days plus up to 23 hours, so 95 hours at most. The extra part is drawn in whole
    // seconds and then scaled to milliseconds in 64 bits.
    return rng.between(1, 3) * 24 * hour + rng.between(0, 23 * 3'600) * std::int64_t(1000);
}

// Adds the gaps after first up to and including last: span(5, 7) is gapBefore(6) + gapBefore(7).
// Added to the time of event first, it gives the time EventSeries reaches at event last, before
// any lateness. It returns 0 when last is not after first, and its cost grows with the distance.
std::int64_t EventGenerator::span(std::int64_t first, std::int64_t last) const
{
    std::int64_t total = 0;
    for (std::int64_t k = first + 1; k <= last; ++k)
        total += gapBefore(k);
    return total;
}

SecurityEvent EventGenerator::event(std::int64_t sequence, const QDateTime& when) const
{
    // The draws below follow a fixed order: host, person, domain, reference id, kind, then
    // whatever the kind needs. A new draw is least disruptive at the end.
    Rng rng(mix(m_seed ^ kEventStream, static_cast<std::uint64_t>(sequence)));
    SecurityEvent e;
    // Lateness moves the date back and comes from its own stream, so turning it on leaves the
    // host, the person and the kind of each event as they were. The date is set before the kind
    // functions run because one of them reads it.
    e.date = m_lateShare > 0 ? when.addMSecs(-lateBy(sequence)) : when;
    const Host& host = rng.pick(hosts());
    const Person& person = rng.pick(people());
    const QString& domain = rng.pick(domains());
    e.refId = guid(rng);
    e.agentDescription = host.agentDescription;
    e.agentVersion = host.agentVersion;
    e.sourceHost = host.name;
    e.sourceIp = host.ip;
    e.sourceUser = domain % QLatin1Char('\\') % person.login;
    e.workstationId = host.workstationId;
    e.workstationDescription = host.description;
    e.workstationLocation = host.location;
    e.operatingSystem = host.operatingSystem;
    e.agentId = host.agentId;
    e.agentDllVersion = host.agentDllVersion;
    Context c{rng, e, host, person, domain};

    // Of 100 events: mostly logons and firewall noise, a few detections.
    const std::uint32_t kind = rng.below(100);
    if (kind < 30)
        logonSucceeded(c);
    else if (kind < 42)
        logonFailed(c);
    else if (kind < 51)
        policyViolated(c);
    else if (kind < 55)
        malwareDetected(c);
    else if (kind < 62)
        deviceChanged(c, false);
    else if (kind < 66)
        deviceChanged(c, true);
    else if (kind < 90)
        connectionBlocked(c);
    else
        serviceChanged(c);
    // Comes last in the list for all kinds, and before the cuts below, so the pair holds the whole
    // id.
    c.add("RefID", e.refId);

    // The cuts wait until the texts are complete. The pairs are not touched, so a path shortened
    // in the description can still be read in full there.
    e.id = fit(e.id, EventTextWidth::Id);
    e.category = fit(e.category, EventTextWidth::Category);
    e.description = fit(e.description, EventTextWidth::Description);
    e.subject = fit(e.subject, EventTextWidth::Subject);
    e.name = fit(e.name, EventTextWidth::Name);
    e.refId = fit(e.refId, EventTextWidth::RefId);
    e.agentDescription = fit(e.agentDescription, EventTextWidth::AgentDescription);
    e.agentVersion = fit(e.agentVersion, EventTextWidth::AgentVersion);
    return e;
}

// m_time always belongs to the event numbered m_sequence, so the first event gets the start time
// itself and the gap before it is not used. To continue a series at event n, pass n and the old
// start plus span(first, n).
EventSeries::EventSeries(EventGenerator generator, std::int64_t first, const QDateTime& start)
    : m_generator(generator), m_sequence(first), m_time(start)
{
}

SecurityEvent EventSeries::next()
{
    SecurityEvent e = m_generator.event(m_sequence, m_time);
    // The number must go up before the gap is asked for, since gapBefore(k) leads up to event k.
    // After event 5 the clock moves on by gapBefore(6).
    ++m_sequence;
    // The clock ignores lateness: a late event carries an older date, but those after it continue
    // from the regular time, so the dates of a series need not be in order.
    m_time = m_time.addMSecs(m_generator.gapBefore(m_sequence));
    return e;
}
