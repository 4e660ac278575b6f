// The Export tool of a component built in this process: its Save dialog,
// the exporter it starts (the real Exporter/LogExporter of the component's
// folder) with the scope chosen, and what the user is told at the end.

#include "listview/list_filter.h"
#include "listview/timeline_strip.h"
#include "logview_test_support.h"
#include "maintenance/export_run.h"
#include "maintenance/frm_export.h"
#include "platform/grid.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>

namespace
{

// The exporter is a process of its own: it finds the settings and folders
// through the environment, as it does when the console starts it.
class EnvironmentScope
{
public:
    explicit EnvironmentScope(const QProcessEnvironment& env)
    {
        // The old state has to be read before qputenv overwrites it. An unset variable and an
        // empty one both come back from qgetenv as an empty array, so the set flag is kept beside
        // the value.
        for (const QString& name : env.keys()) {
            m_saved.append({name, qEnvironmentVariableIsSet(name.toUtf8().constData()),
                            qgetenv(name.toUtf8().constData())});
            qputenv(name.toUtf8().constData(), env.value(name).toUtf8());
        }
    }
    // Puts back the names that were in env: those set before get their old value, the others are
    // unset again rather than left empty.
    ~EnvironmentScope()
    {
        for (const Saved& s : m_saved) {
            if (s.was)
                qputenv(s.name.toUtf8().constData(), s.value);
            else
                qunsetenv(s.name.toUtf8().constData());
        }
    }

private:
    struct Saved {
        QString name;
        // Whether the variable existed before; when false, value is not used.
        bool was;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

// One run of the Export tool. The rows selected and the scope chosen are separate, so that a case
// can select rows and still export the whole list.
struct ExportToolCase {
    const char* name;
    const char* file; // in the test folder
    ExportFormat format;
    // Numbered from 1, as listRow counts them.
    QList<int> selectedRows; // display rows; empty exports what the list shows
    bool selectedScope;
    QList<int> expectedRows; // the rows whose events the file holds, in order
    bool openFolder;
};

// Found by gtest through the argument's type, so a failing case is printed by its name instead of
// as raw bytes.
void PrintTo(const ExportToolCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExportToolTest : public LogviewTest, public ::testing::WithParamInterface<ExportToolCase>
{
};

TEST_P(ExportToolTest, TheSaveDialogsChoicesReachTheExporterAndTheEndIsTold)
{
    const ExportToolCase c = GetParam();
    // The events must be in the table before the component is built, since its constructor loads
    // the list. The copied machine store still names this same table, so the list and the exporter
    // read the same events.
    simulate(10);
    const auto component = inProcess();
    ASSERT_TRUE(component->started);
    LogViewer& v = *component->viewer;
    ASSERT_EQ(v.listRowCount(), 10);
    // Must be in place before the tool command: the exporter inherits this process's environment,
    // and the folder offered in the Save dialog is checked against the HOME set here.
    EnvironmentScope env(environment());
    // environment() leaves this variable out, so it is set on its own. It names the test's own
    // machine store, not the copy the component in this process uses.
    qputenv("QUOR_MACHINE_STORE", machineStorePath().toUtf8());

    QTableView* view = v.grid().view();
    // Display rows start at 1 and model rows at 0, so {2, 3, 4, 9} selects model rows 1, 2, 3 and
    // 8. Select without a clear flag adds each row to those selected before it.
    for (int row : c.selectedRows)
        view->selectionModel()->select(view->model()->index(row - 1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);

    const QString file = dir.filePath(QLatin1String(c.file));
    // The handler below fills these by reference, told as late as the end of the export, so they
    // must live until the run has finished.
    QString told;
    QString offered;
    bool selectedEnabled = false;
    // Answers both dialogs of one export: first the Save dialog, then the message box that tells
    // the end. Any other dialog gets false.
    component->host.onDialog = [&](QDialog& dialog) {
        if (auto* save = qobject_cast<frmExport*>(&dialog)) {
            // The offered file name and the state of the selected-rows choice are read before the
            // handler changes anything, so they show what the dialog opened with.
            offered = save->txtFile->text();
            selectedEnabled = save->optSelected->isEnabled();
            save->cmbFormat->setCurrentIndex(c.format == ExportFormat::Json ? 1 : 0);
            save->txtFile->setText(file);
            (c.selectedScope ? save->optSelected : save->optShown)->setChecked(true);
            return true;
        }
        // Reached at the end of a successful export. Its text is kept for the check below, and the
        // button is found by object name and clicked before the handler returns.
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box)
            return false;
        told = box->text();
        box->findChild<QPushButton*>(c.openFolder ? QStringLiteral("cmdOpenFolder")
                                                  : QStringLiteral("cmdOK"))
            ->click();
        return true;
    };

    // The command returns while the exporter is still running; the count, the closing message and
    // the file can be checked only after the wait below.
    v.ProcessToolCommand(QStringLiteral("ID_Log_Export"));
    ASSERT_TRUE(v.exportRun()) << "the dialog was accepted";
    EXPECT_TRUE(offered.startsWith(dir.filePath(QStringLiteral("home/LogExport-"))))
        << offered.toStdString();
    EXPECT_EQ(selectedEnabled, !c.selectedRows.isEmpty())
        << "the selected rows are a choice only when there are some";
    EXPECT_TRUE(v.exportRun()->progressDialog()) << "progress shows while the exporter runs";
    // The spy sees signals emitted after it is attached, so it is made before anything here runs
    // the event loop. wait() then runs that loop until the exporter's end is reported or a minute
    // has passed.
    QSignalSpy finished(v.exportRun(), &ExportRun::finished);
    ASSERT_TRUE(finished.wait(60000));

    const int expectedCount = int(c.expectedRows.size());
    // The signal's first argument is the number of events exported.
    EXPECT_EQ(finished.at(0).at(0).toInt(), expectedCount)
        << component->host.messages.join('\n').toStdString();
    EXPECT_EQ(told, QStringLiteral("Exported %1 events to %2").arg(expectedCount).arg(file));
    // The file lies directly in the test's folder, so that is the folder to open. After a click on
    // OK nothing may have been opened.
    EXPECT_EQ(component->openedFolders, c.openFolder ? QStringList(dir.path()) : QStringList());

    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    QStringList refIds;
    if (c.format == ExportFormat::Json) {
        for (const QJsonValue& e : QJsonDocument::fromJson(bytes).array())
            refIds.append(e.toObject().value(QStringLiteral("evtRefID")).toString());
    } else {
        // For ten events the split gives 12 pieces: the header, ten lines and the empty last one.
        const QList<QByteArray> lines = bytes.split('\n');
        // The header, one line per event (the simulator's texts hold no
        // line breaks), and the empty rest after the last CR LF.
        EXPECT_EQ(lines.size(), expectedCount + 2);
        // mid(1, ...) skips the header and trimmed() drops the CR left by splitting at LF. Field 8
        // is the reference ID, the same index as in listRow below. The plain split at commas holds
        // as long as no field up to that one contains a comma.
        for (const QByteArray& line : lines.mid(1, expectedCount))
            refIds.append(QString::fromUtf8(line).trimmed().split(QLatin1Char(',')).value(8));
    }
    // Taken from the list itself, so the comparison covers the order of the events as well as
    // which ones were written.
    QStringList expected;
    for (int row : c.expectedRows)
        expected.append(v.listRow(row, true).at(8));
    EXPECT_EQ(refIds, expected);
}

// Every display row of a list filled by simulate(10); the two numbers must change together.
const QList<int> allTen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Both scopes run in both formats. The second case selects rows 2 and 3 but exports what is shown,
// and must still yield all ten: a selection alone does not narrow the export.
INSTANTIATE_TEST_SUITE_P(
    Scopes, ExportToolTest,
    ::testing::Values(
        ExportToolCase{"ShownAsCsv", "shown.csv", ExportFormat::Csv, {}, false, allTen, false},
        ExportToolCase{"ShownAsJsonWithSomeRowsSelected",
                       "shown.json",
                       ExportFormat::Json,
                       {2, 3},
                       false,
                       allTen,
                       true},
        ExportToolCase{"SelectedRowsAsJson",
                       "some.json",
                       ExportFormat::Json,
                       {2, 3, 4, 9},
                       true,
                       {2, 3, 4, 9},
                       true},
        ExportToolCase{"SelectedRowsAsCsv", "some.csv", ExportFormat::Csv, {7}, true, {7}, false}),
    [](const ::testing::TestParamInfo<ExportToolCase>& p) { return std::string(p.param.name); });

// The export itself succeeds here; what fails is the step after it, when the component's
// openFolder callback answers false.
TEST_F(LogviewTest, OpenFolderOnADesktopWithoutAFileLauncherSaysSo)
{
    simulate(2);
    const auto component = inProcess();
    ASSERT_TRUE(component->started);
    EnvironmentScope env(environment());
    qputenv("QUOR_MACHINE_STORE", machineStorePath().toUtf8());
    // Given a desktop where nothing opens a folder
    component->folderOpens = false;
    const QString file = dir.filePath(QStringLiteral("events.csv"));
    // Only the file name is changed, so format and scope stay as the dialog offers them.
    component->host.onDialog = [&](QDialog& dialog) {
        if (auto* save = qobject_cast<frmExport*>(&dialog)) {
            save->txtFile->setText(file);
            return true;
        }
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box)
            return false;
        box->findChild<QPushButton*>(QStringLiteral("cmdOpenFolder"))->click();
        return true;
    };
    // When the export ends and Open Folder is clicked
    component->viewer->ProcessToolCommand(QStringLiteral("ID_Log_Export"));
    ASSERT_TRUE(component->viewer->exportRun());
    QSignalSpy finished(component->viewer->exportRun(), &ExportRun::finished);
    ASSERT_TRUE(finished.wait(60000));
    // Then the user is told that the folder could not be opened, and which
    EXPECT_EQ(component->openedFolders, QStringList(dir.path()));
    // The host records a message as its title, a bar and its text. The folder request is recorded
    // before it is answered, which is why the check above sees it although it failed.
    EXPECT_EQ(component->host.messages,
              QStringList{QStringLiteral("Export Events|The folder ") + dir.path() +
                          QStringLiteral(" could not be opened: this desktop has no program set "
                                         "up to open folders.")});
}

TEST_F(LogviewTest, AnExportThatCannotWriteItsFileSaysWhyAndWritesNothing)
{
    simulate(4);
    const auto component = inProcess();
    ASSERT_TRUE(component->started);
    EnvironmentScope env(environment());
    qputenv("QUOR_MACHINE_STORE", machineStorePath().toUtf8());
    // None of the parent folders exists, so the exporter has no place to create the file.
    const QString file = dir.filePath(QStringLiteral("no/such/folder/events.csv"));
    component->host.onDialog = [&](QDialog& dialog) {
        if (auto* save = qobject_cast<frmExport*>(&dialog)) {
            save->txtFile->setText(file);
            return true;
        }
        // A dialog after the Save dialog would be the success box, so its mere appearance fails
        // the test. The error is expected among the host's messages instead.
        ADD_FAILURE() << "no success to tell";
        return false;
    };
    component->viewer->ProcessToolCommand(QStringLiteral("ID_Log_Export"));
    ASSERT_TRUE(component->viewer->exportRun());
    QSignalSpy finished(component->viewer->exportRun(), &ExportRun::finished);
    ASSERT_TRUE(finished.wait(60000));
    // A failed export reports -1, which keeps it apart from an export of zero events.
    EXPECT_EQ(finished.at(0).at(0).toInt(), -1);
    ASSERT_EQ(component->host.messages.size(), 1);
    // Only the beginning is compared, up to the path; whatever follows it is left open.
    EXPECT_TRUE(component->host.messages.first().startsWith(
        QStringLiteral("Export Events|The events could not be exported: cannot write ") + file))
        << component->host.messages.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(ExportRequestTest, SelectionsTravelCompactlyOrInAFile)
{
    // Plain numbers are sorted, lose their duplicates and are joined into ranges: 9, 3, 4, 5, 7,
    // 12, 11, 4 become 3-5,7,9,11-12. Keys that are not plain numbers follow in the order given.
    // 007 counts as one of these, since as the number 7 it would name another record.
    EXPECT_EQ(compactRecordKeys({"9", "3", "4", "5", "7", "12", "11", "x", "007", "4"}),
              QStringLiteral("3-5,7,9,11-12,x,007"));
    QTemporaryDir scratch;
    ExportRequest r;
    // The space and comma need no quoting, because the path travels as one element of the argument
    // list.
    r.file = QStringLiteral("/tmp/a file, with a comma.csv");
    r.scope = ExportScope::Selected;
    r.recordKeys = {"2", "3"};
    r.listQuery = {"--from", "2026-12-01", "--to", "2026-12-24"};
    QStringList args;
    ASSERT_TRUE(exporterArguments(r, scratch.filePath("keys"), &args));
    // The query options go through unchanged, the keys 2 and 3 arrive as the range 2-3, and
    // nothing is written to the key file.
    EXPECT_EQ(args,
              QStringList({"export", "--format", "csv", "--out", r.file, "--progress", "--from",
                           "2026-12-01", "--to", "2026-12-24", "--records", "2-3"}));
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("keys")));

    // Scattered keys beyond what a command line should carry, and a key
    // with a comma, go into the file, one a line.
    for (const QStringList& keys : {QStringList{"a,b", "c"}, [] {
                                        QStringList many;
                                        // Even numbers from 0 to 39998: no two are neighbours, so
                                        // ranges cannot shorten them.
                                        for (int i = 0; i < 20000; ++i)
                                            many.append(QString::number(i * 2));
                                        return many;
                                    }()}) {
        r.recordKeys = keys;
        ASSERT_TRUE(exporterArguments(r, scratch.filePath("keys"), &args));
        // The @ before the path tells a key file from keys written out in the argument.
        EXPECT_EQ(args.mid(args.size() - 2),
                  QStringList({"--records", QLatin1Char('@') + scratch.filePath("keys")}));
        QFile f(scratch.filePath("keys"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The keys come back in the order given and uncompacted; "a,b" stays one key because the
        // line break is the separator here.
        EXPECT_EQ(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts), keys);
    }
    // The count is read from the exporter's closing line; text of another form gives -1.
    EXPECT_EQ(exportedCount(QStringLiteral("Exported 1234 events to /x/y.csv")), 1234);
    EXPECT_EQ(exportedCount(QStringLiteral("logview: cannot write")), -1);
}

TEST(ExportRequestTest, TheListsStateDecidesTheQueryAndTheKeysOfTheRequest)
{
    // Given a list as the tool finds it and the scope chosen, then the
    // request carries, as "query | keys | locale":
    const struct {
        // With a database the request for the shown events carries the list's query; without one
        // it carries the keys of the rows shown.
        bool database;
        qint64 shown;
        ExportScope scope;
        const char* request;
    } cases[] = {
        {false, 5, ExportScope::Shown, " | 1-5 | fr"},
        {false, 0, ExportScope::Shown, " |  | fr"},
        {false, 5, ExportScope::Selected, " | 2,4 | fr"},
        {true, -1, ExportScope::Shown, "--search,disk |  | fr"},
        {true, 7, ExportScope::Selected, "--search,disk | 2,4 | fr"},
    };
    for (const auto& c : cases) {
        ExportSource source;
        source.database = c.database;
        source.shown = c.shown;
        source.selectedKeys = {"2", "4"};
        source.listQuery = {"--search", "disk"};
        // Counts the calls of shownKeys, so that the test notices when the keys are collected
        // without need.
        int asked = 0;
        source.shownKeys = [&asked] {
            ++asked;
            return QStringList{"1-5"};
        };
        ExportRequest chosen;
        chosen.file = QStringLiteral("/tmp/out.csv");
        chosen.scope = c.scope;
        const ExportRequest r = exportRequestFor(chosen, source, QStringLiteral("fr"));
        // An empty part leaves its separators in place: a local list with two rows selected gives
        // " | 2,4 | fr".
        EXPECT_EQ(r.listQuery.join(',') + " | " + r.recordKeys.join(',') + " | " + r.locale,
                  QString::fromUtf8(c.request))
            << c.database << ' ' << c.shown;
        // Just the first case needs the shown keys. With nothing shown, with a selection or with a
        // database the callback must not be called.
        EXPECT_EQ(asked, QString::fromUtf8(c.request).contains("1-5") ? 1 : 0);
        EXPECT_EQ(r.file, chosen.file);
    }
}

} // namespace

namespace
{

// Under the list's filter the timeline counts the matches only, a drag on it
// narrows the filter to its stretch, and the export of the events shown
// holds the matches and nothing else.
TEST_F(LogviewTest, UnderAFilterTheTimelineAndTheShownExportHoldOnlyTheMatches)
{
    simulate(30);
    const auto component = inProcess();
    ASSERT_TRUE(component->started);
    LogViewer& v = *component->viewer;
    EnvironmentScope env(environment());
    qputenv("QUOR_MACHINE_STORE", machineStorePath().toUtf8());
    auto* strip = qobject_cast<TimelineStrip*>(v.grid().topStrip());
    ASSERT_TRUE(strip);
    v.show(); // the strip counts once it can be seen
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->counts().events(), 30);

    // The filter takes the severity in lower case, while the list shows it as "Medium" in column
    // 5, checked below.
    const InspectionResult filtered =
        v.setListFilter(QString(), {QStringLiteral("medium")}, {}, {}, 30000);
    ASSERT_TRUE(filtered.done) << filtered.error.toStdString();
    QCoreApplication::processEvents();
    const int matches = v.listRowCount();
    // Some events must match and some must not; otherwise the checks that follow would hold even
    // if the filter did nothing.
    ASSERT_GT(matches, 0);
    ASSERT_LT(matches, 30);
    EXPECT_EQ(strip->counts().events(), matches) << "the timeline counts the matches";
    for (int r = 1; r <= matches; ++r)
        EXPECT_EQ(v.listRow(r, true).at(5), QStringLiteral("Medium"));

    // A drag over the hour of the newest match narrows the filter to it.
    const QDateTime newest = v.listRowDate(1);
    // The start of the full hour: a newest match at 08:37 gives 08:00. Row 1 is the newest event,
    // and as it lies in this hour the narrowed list cannot be empty.
    const QDateTime hour(newest.date(), QTime(newest.time().hour(), 0));
    // Emitting the strip's signal takes the place of a mouse drag. The scan it starts must end,
    // and the pending events must run, before the list and the strip are read again.
    emit strip->windowChosen(hour, hour.addSecs(3600));
    v.listFilter().waitForLocalScan(30000);
    QCoreApplication::processEvents();
    EXPECT_EQ(v.listFilter().filter().from, hour);
    // The filter's end is inclusive and counted in minutes, so a window from 08:00 to 09:00
    // becomes 08:00 to 08:59, which is 3600 - 60 = 3540 seconds.
    EXPECT_EQ(v.listFilter().filter().to, hour.addSecs(3540)) << "to the minute, both ends held";
    EXPECT_EQ(strip->windowFrom(), hour);
    const int inHour = v.listRowCount();
    ASSERT_GT(inHour, 0);
    QStringList expected;
    for (int r = 1; r <= inHour; ++r) {
        EXPECT_EQ(v.listRowDate(r).time().hour(), hour.time().hour());
        // Collected before the export, as the list's own account of what the file must hold.
        expected.append(v.listRow(r, true).at(8));
    }
    EXPECT_EQ(strip->counts().events(), inHour);

    const QString file = dir.filePath(QStringLiteral("filtered.json"));
    // Sets up the Save dialog and accepts every other dialog, including the closing message, whose
    // text does not matter here.
    component->host.onDialog = [&](QDialog& dialog) {
        if (auto* save = qobject_cast<frmExport*>(&dialog)) {
            save->cmbFormat->setCurrentIndex(1);
            save->txtFile->setText(file);
            save->optShown->setChecked(true);
        }
        return true;
    };
    v.ProcessToolCommand(QStringLiteral("ID_Log_Export"));
    ASSERT_TRUE(v.exportRun());
    QSignalSpy finished(v.exportRun(), &ExportRun::finished);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), inHour);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    QStringList refIds;
    for (const QJsonValue& e : QJsonDocument::fromJson(out.readAll()).array())
        refIds.append(e.toObject().value(QStringLiteral("evtRefID")).toString());
    // Equal lists mean that no event outside the filter was exported, none was lost, and the file
    // keeps the list's order.
    EXPECT_EQ(refIds, expected);
}

} // namespace
