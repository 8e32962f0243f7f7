// The window as a person sees and handles it, offscreen: headings that fit
// their captions, check boxes in the middle of their cells, pending edits
// committed without the focus, the database buttons' guard, and a message
// box standing over the window as the model has it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "db/connections.h"
#include "db/values.h"
#include "demo/demo_data.h"
#include "engine/run/catalog.h"
#include "engine/window/transfer_app.h"
#include "qt_app.h"
#include "support/support.h"
#include "ui/catalog_model.h"
#include "ui/main_window.h"

namespace prb {
namespace {

namespace fs = std::filesystem;

// A host that lets a test act while the model waits or shows a box.
class ActingHost : public test::FastHost {
public:
    std::function<void()> duringEvents;
    std::function<void(const std::string&)> duringMessage;
    void processEvents() override {
        FastHost::processEvents();
        if (duringEvents) duringEvents();
    }
    void showMessage(const std::string& text, const std::string& title, MsgIcon icon) override {
        FastHost::showMessage(text, title, icon);
        if (duringMessage) duringMessage(text);
    }
};

class WindowLookTest : public ::testing::Test {
protected:
    test::TempDir dir;
    ActingHost host;
    StartupParams params;
    ProgramSettings settings = loadProgramSettings(PRB_BIN_DIR);
    std::unique_ptr<TransferApp> app;
    std::unique_ptr<ui::MainWindow> window;

    void SetUp() override { test::qtApp(); }

    void build(bool show = true) {
        app = std::make_unique<TransferApp>(host, params, dir.path(), settings);
        app->Form_Load();
        window = std::make_unique<ui::MainWindow>(*app, host, settings);
        if (!show) return;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void withDemoDatabases() {
        fs::create_directories(dir / "Data");
        demo::createDemoDatabases(dir / "Data", demo::DemoOptions{demo::kMinDemoMaterials, 7});
    }
    QPushButton* button(const char* name) { return qobject_cast<QPushButton*>(window->widget(name)); }
    std::string boxText(const char* name) {
        return qobject_cast<QLineEdit*>(window->widget(name))->text().toStdString();
    }
};

TEST_F(WindowLookTest, HeadingsAreReadableInBothLanguages) {
    build();
    QHeaderView* header = window->catalogView()->horizontalHeader();
    EXPECT_TRUE(header->isVisible());
    for (const char* language : {"HR", "EN"}) {
        if (std::string(language) == "EN") button("cmdJezik")->click();
        const auto& columns = app->form().gridColumns;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (!columns[i].visible) continue;
            const int section = static_cast<int>(i);
            const QString caption = window->catalogModel()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
            EXPECT_GE(window->catalogView()->columnWidth(section),
                      header->fontMetrics().horizontalAdvance(caption) + 6)
                << language << " " << caption.toStdString();
        }
    }
    // A column set without captions shows no headers.
    app->form().gridHeaders = false;
    window->refreshFromForm();
    EXPECT_FALSE(header->isVisible());
}

TEST_F(WindowLookTest, StandardWindowOpensTopLeftAndTheGridTakesTheExtraRoom) {
    build();
    EXPECT_EQ(window->x(), 0);
    EXPECT_EQ(window->y(), 0);
    const int gridHeight = window->catalogView()->height();
    const int gridWidth = window->catalogView()->width();
    const int panelHeight = window->widget("Container0")->height();
    window->resize(window->width() + 200, window->height() + 150);
    QTRY_VERIFY(window->catalogView()->height() > gridHeight);
    EXPECT_GE(window->catalogView()->height(), gridHeight + 140);
    EXPECT_GE(window->catalogView()->width(), gridWidth + 190);
    EXPECT_EQ(window->widget("Container0")->height(), panelHeight);
}

TEST_F(WindowLookTest, CheckBoxesSitInTheMiddleOfTheirCellsAndTickWithAClick) {
    build();
    ui::CatalogView* view = window->catalogView();
    const QModelIndex ide = window->catalogModel()->index(0, colIde);
    app->XDB().set(0, colIde, Value(true));
    window->refreshFromForm();
    QApplication::processEvents();

    // The drawn box: every pixel of the cell that is not its background.
    const QRect cell = view->visualRect(ide);
    const QImage image = view->viewport()->grab().toImage();
    const QRgb background = image.pixel(cell.left() + 2, cell.top() + 2);
    QRect drawn;
    for (int y = cell.top() + 1; y < cell.bottom(); ++y)
        for (int x = cell.left() + 1; x < cell.right(); ++x)
            if (image.pixel(x, y) != background) drawn |= QRect(x, y, 1, 1);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_LE(std::abs(drawn.center().x() - cell.center().x()), 2) << drawn.x() << "," << drawn.width();
    EXPECT_LE(std::abs(drawn.center().y() - cell.center().y()), 2);

    // A click in the cell and the space key both go into the catalog at once.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(app->XDB().at(0, colIde), Value(false));
    view->setCurrentIndex(ide);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(app->XDB().at(0, colIde), Value(true));
}

TEST_F(WindowLookTest, PendingTextEditIsCommittedWithoutTheFocus) {
    build();
    // Another window has the focus while the cell is edited (as when input
    // reaches a window the window manager has not activated).
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_FALSE(window->isActiveWindow());

    ui::CatalogView* view = window->catalogView();
    const QModelIndex where = window->catalogModel()->index(2, colWhere);
    view->setCurrentIndex(where);
    view->edit(where);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(where));
    ASSERT_NE(editor, nullptr);
    editor->setText("ID < 9");
    QApplication::processEvents();
    EXPECT_NE(app->XDB().at(2, colWhere), Value("ID < 9"));

    // Ctrl+S asks for it, as the run and the accept button do.
    window->ctrlS();
    EXPECT_EQ(app->XDB().at(2, colWhere), Value("ID < 9"));
    EXPECT_EQ(view->indexWidget(where), nullptr);  // the editor is closed
}

TEST_F(WindowLookTest, DatabaseButtonsStartNothingWhileTheWindowIsBusy) {
    withDemoDatabases();
    test::writeFile(dir / "Dovazez.ini", "[Pokretanje]\r\nPodtip=Lomardis\r\n");
    build();
    host.fileAnswers = {"/tmp/x.mdb", "/tmp/y.mdb"};
    int pressed = 0;
    host.duringEvents = [&] {
        // Pressed during the unattended run's pauses.
        if (pressed++ > 0) return;
        button("cmdBazaIz")->click();
        button("cmdBazaU")->click();
    };
    window->firstActivation();
    EXPECT_GT(pressed, 0);
    EXPECT_TRUE(host.dialogs.empty());
}

TEST_F(WindowLookTest, SettingsModeDisablesTheDatabaseButtons) {
    test::writeFile(dir / "Dovazez.ini", "[Pokretanje]\r\nPodtip=Postavke CIJ_1\r\n");
    build();
    window->firstActivation();
    for (const char* name : {"txtBazaIz", "cmdBazaIz", "txtBazaU", "cmdBazaU"})
        EXPECT_FALSE(window->widget(name)->isEnabled()) << name;
    EXPECT_TRUE(button("cmdPartner")->isEnabled());
    button("cmdJezik")->click();
    EXPECT_EQ(button("cmdUcitaj")->text().toStdString(), "Accept");
    EXPECT_EQ(button("cmdPrebaci")->text().toStdString(), "Discard");

    // An accept refused (a line break in a box) keeps the window open, says
    // why, and is no run for the line under the grid to sum up.
    app->form().setText("txtPartner", "1\r\n2");
    button("cmdUcitaj")->click();
    EXPECT_EQ(app->lastOutcome(), RunOutcome::Failed);
    ASSERT_EQ(host.messages.size(), 1u);
    // In the language the button chose.
    EXPECT_NE(host.messages[0].text.find("control txtPartner"), std::string::npos) << host.messages[0].text;
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->runStatus()->text().isEmpty()) << window->runStatus()->text().toStdString();
}

TEST_F(WindowLookTest, AMessageBoxStandsOverTheWindowAsTheScriptsLeftIt) {
    withDemoDatabases();
    // The host's script sets the user and ticks a table; the source's scripts then fail.
    test::execSql(dir / "Data" / "db01.mdb",
                  {"CREATE TABLE tblZasDwn (ID INTEGER, Tip TEXT, Firma TEXT, FirmaZ TEXT, Akcija TEXT)",
                   "INSERT INTO tblZasDwn VALUES (1, 'CIJ_1', NULL, NULL, "
                   "'CONTROL :: txtKorisnik :: 17' || char(13) || char(10) || 'XDB :: tblSerije :: Ide :: True')"});
    test::execSql(dir / "Data" / demo::kDemoSourceFile, {"DROP TABLE tblZasDwn"});
    test::writeFile(dir / "Dovazez.ini", "[Pokretanje]\r\nPodtip=Travenko_PrijeOkova\r\n");
    build();
    int serije = -1;
    for (int r = 0; r < app->XDB().rowCount(); ++r)
        if (FunUTekst(app->XDB().at(r, colTablica)) == "tblSerije") serije = r;
    ASSERT_GE(serije, 0);

    std::string userShown, sourceShown;
    int serijeShown = -1;
    host.duringMessage = [&](const std::string&) {
        userShown = boxText("txtKorisnik");
        sourceShown = boxText("txtBazaIz");
        serijeShown = window->catalogModel()->index(serije, colIde).data(Qt::CheckStateRole).toInt();
    };
    window->firstActivation();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(userShown, "17");
    EXPECT_EQ(sourceShown, (dir / "Data" / "Korisnik-TRANS.mdb").string());
    EXPECT_EQ(serijeShown, Qt::Checked);
}

}  // namespace
}  // namespace prb

namespace prb {
namespace {

TEST_F(WindowLookTest, TheTableAtWorkIsShownAndEachTickedTableShowsItsOutcome) {
    withDemoDatabases();
    build();
    app->form().setText("txtKorisnik", "1");
    std::vector<int> tickedRows;
    for (int r = 0; r < app->XDB().rowCount(); ++r) {
        const std::string t = FunUTekst(app->XDB().at(r, colTablica));
        const bool tick = t == "tblBoja" || t == "tblSerije";
        app->XDB().set(r, colIde, Value(tick));
        if (tick) tickedRows.push_back(r);
    }
    ASSERT_EQ(tickedRows.size(), 2u);
    window->refreshFromForm();

    // During the run: the row at work is the grid's current row, in view, named below the grid.
    std::vector<int> seenRows;
    bool followed = true;
    host.duringEvents = [&] {
        const int row = app->runningRow();
        if (row < 0) return;
        if (seenRows.empty() || seenRows.back() != row) seenRows.push_back(row);
        const QModelIndex current = window->catalogView()->currentIndex();
        const QRect shown = window->catalogView()->visualRect(window->catalogModel()->index(row, colTablica));
        followed = followed && current.row() == row &&
                   window->catalogView()->viewport()->rect().intersects(shown) &&
                   window->runStatus()->text().contains(QString::fromStdString(
                       FunUTekst(app->XDB().at(row, colTablica))));
    };
    button("cmdPrebaci")->click();
    ASSERT_EQ(app->lastOutcome(), RunOutcome::Succeeded) << (host.messages.empty() ? "" : host.messages[0].text);
    EXPECT_EQ(seenRows, tickedRows);
    EXPECT_TRUE(followed);
    EXPECT_EQ(app->runningRow(), -1);

    // After it: each ticked table's outcome on its row, the others unmarked.
    for (int r : tickedRows) {
        EXPECT_EQ(window->catalogModel()->markOf(r), RowMark::Transferred) << r;
        EXPECT_TRUE(window->catalogModel()->index(r, colIde).data(Qt::ToolTipRole).toString().startsWith(
            QStringLiteral("Prebačeno: pročitano")));
    }
    EXPECT_EQ(window->catalogModel()->markOf(0), tickedRows[0] == 0 ? RowMark::Transferred : RowMark::None);
    EXPECT_TRUE(window->runStatus()->text().startsWith(QStringLiteral("Prebačeno tablica: 2"))) <<
        window->runStatus()->text().toStdString();
    EXPECT_TRUE(window->runStatus()->isVisible());
    // The described columns keep their values: only the colour and the tooltip are new.
    EXPECT_EQ(window->catalogModel()->index(tickedRows[0], colTablica).data().toString().toStdString(),
              FunUTekst(app->XDB().at(tickedRows[0], colTablica)));
    button("cmdJezik")->click();
    EXPECT_TRUE(window->runStatus()->text().startsWith(QStringLiteral("Tables transferred: 2")));
}

}  // namespace
}  // namespace prb

namespace prb {
namespace {

TEST_F(WindowLookTest, ThePriceFactorSelectsItsWholeTextOnFocusAndTheBoxesHaveTheirBackground) {
    build();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    auto* factor = qobject_cast<QLineEdit*>(window->widget("txtFaktor"));
    ASSERT_NE(factor, nullptr);
    factor->setCursorPosition(0);
    ASSERT_TRUE(factor->selectedText().isEmpty());
    factor->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(factor->selectedText(), factor->text());
    EXPECT_FALSE(factor->text().isEmpty());

    // The partner and user boxes are light (blue-green-red C0FFFF... given as FFFFC0).
    for (const char* name : {"txtPartner", "txtKorisnik"}) {
        const QColor base = window->widget(name)->grab().toImage().pixelColor(window->widget(name)->width() / 2, 4);
        EXPECT_EQ(base, QColor(0xC0, 0xFF, 0xFF)) << name << " " << base.name().toStdString();
    }
}

}  // namespace
}  // namespace prb
