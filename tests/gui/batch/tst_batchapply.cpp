#include "core/batch/batch.h"
#include "fakeservices.h"
#include "files.h"
#include "gui/batch/frmprogress.h"
#include "gui/batch/frmreview.h"
#include "gui/batch/pagecommands.h"
#include "gui/mainwindow/frmhtml.h"

#include "defaulttag.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <future>

namespace {

const QByteArray Page("<html>\r\n<body bgcolor=red>\r\nhello\r\n</body>\r\n");
const QByteArray NewPage("<html>\r\n" + QByteArray(DefaultTagText) + "\r\nhello\r\n</body>\r\n");

// Writes each page at once, except one that waits for the test and then is put in place in a
// second phase, like the real writer.
class WaitingWriter final : public batch::PageWriter
{
public:
    class Pending final : public batch::PendingPage
    {
    public:
        Pending(QString path, bool inPlace) : path_(std::move(path)), inPlace_(inPlace) {}
        bool inPlace() const override { return inPlace_; }
        QString commit() override { return inPlace_ || writeFile(path_, NewPage) ? QString() : QStringLiteral("cannot write"); }
        void abandon() override {}

    private:
        QString path_;
        bool inPlace_;
    };

    Prepared prepare(const QString &path, const QByteArray &) override
    {
        if (path.endsWith(failOn))
            return {Outcome::Failed, QStringLiteral("disk full"), nullptr};
        if (path.endsWith(waitOn)) {
            reached.set_value();
            release.wait_for(std::chrono::seconds(20));
            return {Outcome::Ready, QString(), std::make_unique<Pending>(path, false)};
        }
        if (twoStep) // written when the group takes its place
            return {Outcome::Ready, QString(), std::make_unique<Pending>(path, false)};
        writeFile(path, NewPage);
        return {Outcome::Ready, QString(), std::make_unique<Pending>(path, true)};
    }

    bool twoStep = false;
    QString failOn = QStringLiteral("\x01");
    QString waitOn = QStringLiteral("\x01");
    std::promise<void> reached;
    std::shared_future<void> release;
};

struct Fixture
{
    QTemporaryDir dir;
    FakeServices services;
    Module1 module;
    frmHtml window{module, services};

    Fixture()
    {
        for (const char *name : {"1.html", "2.html", "3.html", "4.html"})
            writeFile(path(name), Page);
        writeFile(path("none.html"), "no tag");
    }
    QString path(const char *name) const { return dir.filePath(QLatin1StringView(name)); }
    QStringList paths(std::initializer_list<const char *> names) const
    {
        QStringList list;
        for (const char *name : names)
            list.append(path(name));
        return list;
    }
    // Applies to the pages through the review, which the user accepts.
    void applyTo(const QStringList &pages)
    {
        services.fileListAnswers.enqueue(pages);
        services.dialogAnswers.enqueue(true);
        window.mnuFileApplyTo_Click();
    }
};

} // namespace

class TestBatchApply : public QObject
{
    Q_OBJECT
private slots:
    void reviewThenApply_data();
    void reviewThenApply();
    void failingPageInTheMiddle();
    void folderWithoutPages();
    void foldersPassedOver();
    void cancelInTheMiddle();
    void barMovesWithinAGroup();
    void undo_data();
    void undo();
    void saveGuard_data();
    void saveGuard();
};

void TestBatchApply::reviewThenApply_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Apply") << true;
    QTest::newRow("Cancel") << false;
}

void TestBatchApply::reviewThenApply()
{
    QFETCH(bool, accepted);
    Fixture f;
    f.services.fileListAnswers.enqueue(f.paths({"1.html", "none.html", "2.html"}));
    f.services.dialogAnswers.enqueue(accepted);
    QStringList rows;
    f.services.onDialog = [&](QDialog &dialog) {
        auto *review = qobject_cast<frmReview *>(&dialog);
        QVERIFY(review);
        const ReviewModel &model = review->model();
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(QFileInfo(model.index(row, 0).data().toString()).fileName() + " | "
                        + model.index(row, 1).data().toString() + " | " + model.index(row, 2).data().toString());
        QCOMPARE(review->lblSummary->text(), "2 of 3 pages will get the new BODY tag; 1 will be skipped.");
    };
    f.window.mnuFileApplyTo_Click();

    const QString tag(DefaultTagText);
    // In natural order, whatever order they were picked in.
    QCOMPARE(rows, QStringList({"1.html | <body bgcolor=red> | " + tag, "2.html | <body bgcolor=red> | " + tag,
                                "none.html |  | Skipped: no BODY tag"}));
    QCOMPARE(readFile(f.path("1.html")), accepted ? NewPage : Page);
    QCOMPARE(readFile(f.path("2.html")), accepted ? NewPage : Page);
    QCOMPARE(readFile(f.path("none.html")), QByteArray("no tag"));
    // A batch is not the document.
    QCOMPARE(f.window.windowTitle(), "Tintwright");
    QVERIFY(f.module.CurrentFile.isEmpty());
    QVERIFY(!f.module.AppliedMode);
    QCOMPARE(f.window.mnuEditUndoApply->isEnabled(), accepted);
    if (!accepted) {
        QVERIFY(f.services.messages.isEmpty());
        return;
    }
    QCOMPARE(f.services.messages.size(), 1);
    const FakeServices::Message &summary = f.services.messages[0];
    QCOMPARE(summary.title, "Apply BODY Settings");
    QCOMPARE(summary.text, "2 of 3 pages changed.\n1 not changed:\n" + f.path("none.html") + ": no BODY tag"
                               "\n\nEdit > Undo Apply.. puts the changed pages back as they were.");
    QCOMPARE(summary.details, f.path("none.html") + ": no BODY tag");
}

void TestBatchApply::failingPageInTheMiddle()
{
    Fixture f;
    f.window.pages->pageWriter = [] {
        auto writer = std::make_unique<WaitingWriter>();
        writer->failOn = QStringLiteral("2.html");
        return writer;
    };
    QFile::remove(f.path("none.html"));
    f.services.folderAnswers.enqueue(f.dir.path());
    f.services.dialogAnswers.enqueue(true);
    f.window.mnuFileApplyFolder_Click();

    QCOMPARE(f.services.folderDialogs, QStringList{"Apply BODY Settings To Folder.."});
    for (const char *name : {"1.html", "3.html", "4.html"})
        QCOMPARE(readFile(f.path(name)), NewPage);
    QCOMPARE(readFile(f.path("2.html")), Page);
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.services.messages[0].details, f.path("2.html") + ": disk full");
    QCOMPARE(f.services.messages[0].icon, Services::Icon::Exclamation);
}

void TestBatchApply::folderWithoutPages()
{
    Fixture f;
    const QString empty = f.path("empty");
    QVERIFY(QDir().mkpath(empty + "/sub"));
    QVERIFY(writeFile(empty + "/sub/notes.txt", "text"));
    // The only page is in a hidden folder: the message says where it was not looked for.
    QVERIFY(QDir().mkpath(empty + "/.drafts"));
    QVERIFY(writeFile(empty + "/.drafts/1.html", Page));
    f.services.folderAnswers.enqueue(empty);
    f.window.mnuFileApplyFolder_Click();
    QVERIFY(f.services.dialogsShown.isEmpty());
    QCOMPARE(f.services.messages.size(), 1);
    QCOMPARE(f.services.messages[0].text, "No pages (.htm or .html files) were found in " + empty + ".\n\n"
                                          "Passed over:\n" + empty + "/.drafts: hidden folder");
    QVERIFY(!f.window.mnuEditUndoApply->isEnabled());
}

void TestBatchApply::foldersPassedOver()
{
    // Links to folders, hidden folders and folders that cannot be read are not searched; the
    // review names each, in the order of the pages, and no page of theirs is written.
    Fixture f;
    QTemporaryDir elsewhere;
    QVERIFY(writeFile(elsewhere.filePath("outside.html"), Page));
    const QString site = f.path("site");
    for (const char *folder : {"/.git", "/locked", "/sub"})
        QVERIFY(QDir().mkpath(site + folder));
    for (const char *page : {"/a.html", "/.git/hidden.html", "/locked/locked.html", "/sub/b.html"})
        QVERIFY(writeFile(site + page, Page));
    QVERIFY(QFile::link(elsewhere.path(), site + "/linked"));
    QVERIFY(QFile::link(site + "/sub", site + "/sub/again"));
    QVERIFY(QFile::setPermissions(site + "/locked", QFileDevice::Permissions()));
    // Root reads any folder: then the locked one is searched like the others.
    const bool lockedOut = !QDir(site + "/locked").isReadable();

    QStringList pages, passedOver;
    QString label;
    bool listShown = false;
    f.services.onDialog = [&](QDialog &dialog) {
        auto *review = qobject_cast<frmReview *>(&dialog);
        QVERIFY(review);
        for (int row = 0; row < review->model().rowCount(); ++row)
            pages.append(review->model().index(row, 0).data().toString().mid(site.size() + 1));
        for (int row = 0; row < review->lstPassedOver->count(); ++row)
            passedOver.append(review->lstPassedOver->item(row)->text().mid(site.size() + 1));
        label = review->lblPassedOver->text();
        listShown = review->lstPassedOver->isVisibleTo(review) && review->lblPassedOver->isVisibleTo(review);
    };
    f.services.folderAnswers.enqueue(site);
    f.services.dialogAnswers.enqueue(true);
    f.window.mnuFileApplyFolder_Click();
    QVERIFY(QFile::setPermissions(site + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QStringList expectedPages{"a.html", "sub/b.html"};
    QStringList expectedPassedOver{".git: hidden folder", "linked: symbolic link: not followed",
                                   "sub/again: symbolic link: not followed"};
    if (lockedOut)
        expectedPassedOver.insert(2, "locked: cannot be read: Permission denied");
    else
        expectedPages.insert(1, "locked/locked.html");
    QCOMPARE(pages, expectedPages);
    QCOMPARE(passedOver, expectedPassedOver);
    QCOMPARE(label, QString("Passed over: %1 folders, whose pages are not part of the Apply:").arg(expectedPassedOver.size()));
    QVERIFY(listShown);
    QCOMPARE(readFile(site + "/.git/hidden.html"), Page);
    QCOMPARE(readFile(elsewhere.filePath("outside.html")), Page);
    QCOMPARE(readFile(site + "/sub/b.html"), NewPage);

    // Every folder searched: no word of it.
    f.services.onDialog = [&](QDialog &dialog) {
        auto *review = qobject_cast<frmReview *>(&dialog);
        QVERIFY(review);
        listShown = review->lstPassedOver->isVisibleTo(review) || review->lblPassedOver->isVisibleTo(review);
    };
    f.services.folderAnswers.enqueue(site + "/sub");
    f.services.dialogAnswers.enqueue(false);
    QFile::remove(site + "/sub/again");
    f.window.mnuFileApplyFolder_Click();
    QCOMPARE(f.services.dialogsShown.size(), 2);
    QVERIFY(!listShown);
}

void TestBatchApply::cancelInTheMiddle()
{
    Fixture f;
    std::promise<void> release;
    std::future<void> reached;
    f.window.pages->progressDelayMs = 0;
    f.window.pages->pageWriter = [&] {
        auto writer = std::make_unique<WaitingWriter>();
        writer->waitOn = QStringLiteral("2.html");
        writer->release = release.get_future().share();
        reached = writer->reached.get_future();
        return writer;
    };
    // Once page 2 is being written, the user presses Cancel in the progress dialog.
    bool pressed = false;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        auto *progress = f.window.findChild<frmProgress *>();
        if (pressed || !progress || !progress->isVisible() || !reached.valid()
            || reached.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        pressed = true;
        QVERIFY(progress->cmdCancel->isVisible());
        QTest::mouseClick(progress->cmdCancel, Qt::LeftButton);
        release.set_value();
    });
    user.start(5);
    f.applyTo(f.paths({"1.html", "2.html", "3.html", "4.html"}));

    QVERIFY(pressed);
    QCOMPARE(readFile(f.path("1.html")), NewPage);
    for (const char *name : {"2.html", "3.html", "4.html"})
        QCOMPARE(readFile(f.path(name)), Page);
    QCOMPARE(f.services.messages.size(), 1);
    QVERIFY(f.services.messages[0].text.startsWith("1 of 4 pages changed."));
    QCOMPARE(f.services.messages[0].details, f.paths({"2.html", "3.html", "4.html"}).join(": cancelled\n") + ": cancelled");
    QVERIFY(!f.window.findChild<frmProgress *>());
}

// Pages are put in place a group at a time; the bar counts each as soon as it is written beside
// its page, so that it moves while a big group is written.
void TestBatchApply::barMovesWithinAGroup()
{
    Fixture f;
    std::promise<void> release;
    std::future<void> reached;
    f.window.pages->progressDelayMs = 0;
    f.window.pages->pageWriter = [&] {
        auto writer = std::make_unique<WaitingWriter>();
        writer->twoStep = true;
        writer->waitOn = QStringLiteral("3.html");
        writer->release = release.get_future().share();
        reached = writer->reached.get_future();
        return writer;
    };
    QString shown;
    QByteArray firstPage;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        auto *progress = f.window.findChild<frmProgress *>();
        if (!shown.isEmpty() || !progress || !progress->isVisible() || !reached.valid()
            || reached.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        progress->refresh();
        shown = progress->lblPages->text() + " | " + progress->lblBytes->text();
        firstPage = readFile(f.path("1.html"));
        release.set_value();
    });
    user.start(5);
    f.applyTo(f.paths({"1.html", "2.html", "3.html", "4.html"}));

    const QLocale locale;
    QCOMPARE(shown, "Page 3 of 4 | " + locale.formattedDataSize(2 * Page.size()) + " of "
                        + locale.formattedDataSize(4 * Page.size()));
    QCOMPARE(firstPage, Page); // not yet in place
    for (const char *name : {"1.html", "2.html", "3.html", "4.html"})
        QCOMPARE(readFile(f.path(name)), NewPage);
    QVERIFY(f.services.messages.value(0).text.startsWith("4 of 4 pages changed."));
}

void TestBatchApply::undo_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<bool>("changedSince"); // the second page is edited after the Apply
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("batch") << QStringList{"1.html", "2.html", "3.html"} << false << true;
    QTest::newRow("batch, a page changed since") << QStringList{"1.html", "2.html", "3.html"} << true << true;
    QTest::newRow("batch, not confirmed") << QStringList{"1.html", "2.html", "3.html"} << false << false;
    QTest::newRow("one page") << QStringList{"2.html"} << false << true;
    QTest::newRow("one page, changed since") << QStringList{"2.html"} << true << true;
}

void TestBatchApply::undo()
{
    QFETCH(QStringList, pages);
    QFETCH(bool, changedSince);
    QFETCH(bool, confirmed);
    Fixture f;
    // An earlier Apply: only the last one is undone.
    f.applyTo(f.paths({"4.html", "none.html"}));
    QStringList paths;
    for (const QString &page : pages)
        paths.append(f.dir.filePath(page));
    f.applyTo(paths);
    for (const QString &path : paths)
        QCOMPARE(readFile(path), NewPage);
    if (changedSince)
        QVERIFY(writeFile(f.path("2.html"), "the author's own"));
    f.services.messages.clear();

    // Never a single key: the pages are named and the user is asked.
    QVERIFY(f.window.mnuEditUndoApply->shortcut().isEmpty());
    QCOMPARE(f.window.mnuEditUndoApply->text(), "Undo &Apply..");
    f.services.questionAnswers.enqueue(confirmed ? 0 : 1);
    f.window.mnuEditUndoApply->trigger();
    QCOMPARE(f.services.questions.size(), 1);
    for (const QString &path : paths)
        QVERIFY2(f.services.questions[0].text.contains(path), qPrintable(f.services.questions[0].text));
    QVERIFY(!f.services.questions[0].text.contains(f.path("4.html")));
    QCOMPARE(f.services.questions[0].buttons, QStringList({"&Restore", "Cancel"}));
    QCOMPARE(f.services.questions[0].defaultButton, 1);
    if (!confirmed) {
        for (const QString &path : paths)
            QCOMPARE(readFile(path), NewPage);
        QVERIFY(f.window.mnuEditUndoApply->isEnabled());
        return;
    }

    for (const QString &path : paths)
        if (!path.endsWith("2.html") || !changedSince)
            QCOMPARE(readFile(path), Page);
    QCOMPARE(readFile(f.path("4.html")), NewPage);
    if (changedSince) {
        QCOMPARE(readFile(f.path("2.html")), QByteArray("the author's own"));
        QCOMPARE(f.services.messages.size(), 1);
        QCOMPARE(f.services.messages[0].details, f.path("2.html") + ": changed since the Apply");
    } else {
        QVERIFY(f.services.messages.isEmpty());
    }
    QVERIFY(!f.window.mnuEditUndoApply->isEnabled());
}

void TestBatchApply::saveGuard_data()
{
    QTest::addColumn<QString>("edit"); // what happens to the page after Save As
    QTest::addColumn<int>("answer"); // -1: no question expected
    QTest::addColumn<QString>("result"); // "header", "edited" or "tag put in"
    QTest::newRow("unchanged: saved without a question") << "" << -1 << "header";
    QTest::newRow("touched, same bytes: saved without a question") << "touch" << -1 << "header";
    QTest::newRow("deleted: written anew without a question") << "delete" << -1 << "header";
    QTest::newRow("Overwrite") << "edit" << 0 << "header";
    QTest::newRow("Put the Tag In") << "edit" << 1 << "tag put in";
    QTest::newRow("Cancel") << "edit" << 2 << "edited";
}

void TestBatchApply::saveGuard()
{
    QFETCH(QString, edit);
    QFETCH(int, answer);
    QFETCH(QString, result);
    Fixture f;
    const QString page = f.path("page.html");
    f.services.fileAnswers.enqueue(page);
    f.window.mnuFileSaveAs_Click();
    const QByteArray header = readFile(page);
    const QByteArray editedPage("<html>\n<body>\nmy own text\n</body>\n");
    if (edit == "edit") {
        QVERIFY(writeFile(page, editedPage));
    } else if (edit == "touch") {
        QFile file(page);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    } else if (edit == "delete") {
        QVERIFY(QFile::remove(page));
    }
    if (answer >= 0)
        f.services.questionAnswers.enqueue(answer);
    f.window.mnuFileSave_Click();

    if (answer < 0) {
        QVERIFY(f.services.questions.isEmpty());
    } else {
        QCOMPARE(f.services.questions.size(), 1);
        const FakeServices::Question &question = f.services.questions[0];
        QCOMPARE(question.text, "The file has been changed since it was saved. Overwrite it with a new page, or put the BODY tag into it?");
        QCOMPARE(question.buttons, QStringList({"Overwrite", "Put the Tag In", "Cancel"}));
        QCOMPARE(question.defaultButton, 2);
        QCOMPARE(question.escapeButton, 2);
    }
    if (result == "header")
        QCOMPARE(readFile(page), header);
    else if (result == "edited")
        QCOMPARE(readFile(page), editedPage);
    else
        QCOMPARE(readFile(page), "<html>\n" + QByteArray(DefaultTagText) + "\nmy own text\n</body>\n");
    QCOMPARE(f.module.AppliedMode, result == "tag put in");
    QCOMPARE(f.module.CurrentFile, page);
    QVERIFY(f.services.messages.isEmpty());
}

QTEST_MAIN(TestBatchApply)
#include "tst_batchapply.moc"
