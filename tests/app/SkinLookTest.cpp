// What the shipped skins and colour styles draw, read from grabs of the
// real windows.
#include "app/MainDlgFixture.h"

#include "app/AboutDlg.h"
#include "app/Skins.h"
#include "conversion/TrackMarkup.h"
#include "support/WaitFor.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonControls.h"
#include "editor/VideoEditor.h"
#include "profiles/H264Settings.h"
#include "profiles/ProfilesEditor.h"
#include "profiles/XviDSettings.h"
#include "web/Downloader.h"
#include "support/Screenshots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionToolButton>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

using namespace maindlg_test;

namespace {

// Every skin with each colour style it is worn with.
constexpr struct {
    const char* skin;
    int style;
} kEverySkinAndStyle[] = {{"Classic.qss", cmd::kStyleBlue},  {"Graphite.qss", cmd::kStyleBlue},
                          {"Graphite.qss", cmd::kStyleBlack}, {"Graphite.qss", cmd::kStyleAqua},
                          {"Graphite.qss", cmd::kStyleSilver}, {"Vista.qss", cmd::kStyleBlue},
                          {"Vista.qss", cmd::kStyleBlack},    {"Vista.qss", cmd::kStyleSilver}};

double SkinLookLuminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double SkinLookContrast(QRgb a, QRgb b)
{
    const double la = SkinLookLuminance(a);
    const double lb = SkinLookLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast of the picture's area of a button against its face.
double SkinLookPictureContrast(QPushButton* button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb face = image.pixel(4, image.height() / 2);
    QRect picture(QPoint(0, 0), button->iconSize());
    picture.moveCenter(image.rect().center());
    double best = 1.0;
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        for (int x = picture.left(); x <= picture.right(); ++x)
            best = std::max(best, SkinLookContrast(image.pixel(x, y), face));
    return best;
}

// The contrast of a button picture's own colour (its most common colour that
// is not the face) against the face: a picture in two colours may show one
// part well while the rest vanishes.
double SkinLookPictureBodyContrast(QPushButton* button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb face = image.pixel(4, image.height() / 2);
    QRect picture(QPoint(0, 0), button->iconSize());
    picture.moveCenter(image.rect().center());
    QHash<QRgb, int> counts;
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        for (int x = picture.left(); x <= picture.right(); ++x)
            if (SkinLookContrast(image.pixel(x, y), face) > 1.05)
                ++counts[image.pixel(x, y)];
    QRgb body = face;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            body = it.key();
        }
    return SkinLookContrast(body, face);
}

QRgb SkinLookMostCommonColour(const QImage& grabbed)
{
    const QImage image = grabbed.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb face = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            face = it.key();
        }
    return face;
}

// The strongest contrast against the image's most common colour (its face)
// inside the given rectangle.
double SkinLookTextContrast(const QImage& grabbed, const QRect& area)
{
    const QImage image = grabbed.convertToFormat(QImage::Format_RGB32);
    const QRgb face = SkinLookMostCommonColour(image);
    double best = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, SkinLookContrast(image.pixel(x, y), face));
    return best;
}

// How many pixels of a list's shown entry its own width cuts off: the list as
// it stands against the same list made wider, where the entry shows whole.
int SkinLookCutPixels(QComboBox* combo)
{
    const QSize shown = combo->size();
    const QImage narrow = combo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    combo->resize(shown.width() + 200, shown.height());
    const QImage wide = combo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    combo->resize(shown);
    // The entry's right end in the wide list: the last column that differs
    // from the empty field well right of any text.
    const int empty = shown.width() + 100;
    int textEnd = -1;
    for (int x = 0; x < empty; ++x)
        for (int y = 0; y < wide.height(); ++y)
            if (wide.pixel(x, y) != wide.pixel(empty, y))
                textEnd = x;
    // Where the list as it stands starts to differ (its arrow, its border).
    int same = 0;
    for (bool equal = true; equal && same < narrow.width(); same += equal ? 1 : 0)
        for (int y = 0; y < narrow.height() && equal; ++y)
            equal = narrow.pixel(same, y) == wide.pixel(same, y);
    return textEnd >= same ? textEnd - same + 1 : 0;
}

// Every entry of every list in the window, each shown in turn.
void SkinLookExpectListsWhole(QWidget* window)
{
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (!combo->isVisibleTo(window))
            continue;
        const QSignalBlocker quiet(combo);
        const int chosen = combo->currentIndex();
        for (int i = 0; i < combo->count(); ++i) {
            combo->setCurrentIndex(i);
            EXPECT_EQ(SkinLookCutPixels(combo), 0) << combo->objectName().toStdString() << ": "
                                                   << combo->itemText(i).toStdString();
        }
        combo->setCurrentIndex(chosen);
    }
}

// The shipped skins, one of them worn for the test's length.
struct SkinnedMainDlg : MainDlgFixture {
    void Wear(const char* skin, int style)
    {
        app.ScanSkins(app.DataFolder() + QStringLiteral("Skins/"));
        app.Settings().Skin = QString::fromLatin1(skin);
        CSkins skins(&app);
        ASSERT_TRUE(skins.ApplySkin(style, false));
    }
    ~SkinnedMainDlg() override { LoadSkin(QString(), QString()); }
};

} // namespace

// Graphite's dark faces: the queue buttons' pictures, drawn dark for light
// faces, take the buttons' light text colour; on a light skin they keep their own.
TEST_F(SkinnedMainDlg, QueueButtonPicturesReadOnEverySkin)
{
    const struct {
        const char* skin;
        int style;
    } skins[] = {{"Graphite.qss", cmd::kStyleBlack}, {"Graphite.qss", cmd::kStyleBlue}, {"Vista.qss", cmd::kStyleBlack},
                 {"Classic.qss", cmd::kStyleBlue}};
    Open();
    dlg->SelectRibbonTab(dlg->FindRibbonTab(QStringLiteral("Downloader")));
    QApplication::processEvents();
    for (const auto& s : skins) {
        SCOPED_TRACE(std::string(s.skin) + " " + std::to_string(s.style));
        Wear(s.skin, s.style);
        QApplication::processEvents();
        int buttons = 0;
        for (int command : {kCmdMoveUp, kCmdMoveDown, kCmdDeleteTask, kCmdStartDownloading, kCmdStopWaitDownloading,
                            kCmdConvertVideo}) {
            auto* button = dlg->Downloader()->findChild<QPushButton*>(QStringLiteral("Command%1").arg(command));
            if (!button)
                continue;
            ++buttons;
            SCOPED_TRACE(command);
            const bool enabled = button->isEnabled();
            button->setEnabled(true);
            EXPECT_GE(SkinLookPictureContrast(button), 3.0) << "enabled";
            button->setEnabled(false);
            EXPECT_GE(SkinLookPictureContrast(button), 2.0) << "disabled, faded but there";
            button->setEnabled(enabled);
        }
        EXPECT_EQ(buttons, 6);
    }
    Wear("Graphite.qss", cmd::kStyleBlack);
    QApplication::processEvents();
    EXPECT_TRUE(dlg->grab().save(ScreenshotPath(QStringLiteral("skin-graphite-black.png"))));
}

// During a run the Stop split button shows; its drop-down part is drawn in
// the colour style's colours, not as a dark bar, enabled or not.
TEST_F(MainDlgFixture, TheStopButtonsDropDownPartWearsTheRibbonsColours)
{
    Open();
    AddItem(QStringLiteral("/home/user/Videos/holiday"), false);
    dlg->SelectRibbonTab(dlg->FindRibbonTab(QStringLiteral("Conversion")));
    QToolButton* stop = dlg->Parts().conversionButtons[1];
    Page().m_duringRun = [&](int step) {
        if (step > 0)
            return;
        // As the page's run does.
        dlg->Parts().conversionButtons[0]->hide();
        stop->show();
        for (int style : {cmd::kStyleBlue, cmd::kStyleBlack, cmd::kStyleAqua, cmd::kStyleSilver}) {
            SCOPED_TRACE(style);
            dlg->OnRibbonStyle(style);
            dlg->UpdateCommandBars();
            for (bool enabled : {true, false}) {
                stop->setEnabled(enabled);
                QApplication::processEvents();
                QStyleOptionToolButton option;
                option.initFrom(stop);
                option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
                option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
                const QRect part = stop->style()->subControlRect(QStyle::CC_ToolButton, &option,
                                                                 QStyle::SC_ToolButtonMenu, stop);
                ASSERT_TRUE(part.isValid());
                // As it shows in the window: the button lets the ribbon's face through.
                const QImage image = dlg->grab(QRect(stop->mapTo(dlg.get(), QPoint()), stop->size()))
                                         .toImage()
                                         .convertToFormat(QImage::Format_RGB32);
                int dark = 0;
                for (int y = part.top(); y <= part.bottom(); ++y)
                    for (int x = part.left(); x <= part.right(); ++x)
                        dark += SkinLookLuminance(image.pixel(x, y)) < 0.1 ? 1 : 0;
                EXPECT_LT(dark, part.width() * part.height() / 10) << (enabled ? "enabled" : "disabled");
            }
            stop->setEnabled(true);
        }
        dlg->ProgramState().AskStop();
    };
    dlg->OnConvert();
    EXPECT_TRUE(WaitFor([&] { return Page().m_runs == 1 && !dlg->IsConverting(); }));
}

// On every skin a disabled control's text fades, as it does unskinned, and the
// application menu's bottom buttons (Options, Close application) and its
// entries under the mouse can be read.
TEST_F(SkinnedMainDlg, DisabledTextFadesAndTheFileMenusButtonsReadOnEverySkin)
{
    Open();
    // Controls on a dialog, as the program's own sit.
    QDialog form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new QLineEdit(QStringLiteral("MMMMMMMM"));
    auto* label = new QLabel(QStringLiteral("MMMMMMMM"));
    auto* check = new QCheckBox(QStringLiteral("MMMMMMMM"));
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("MMMMMMMM"));
    for (QWidget* control : std::initializer_list<QWidget*>{edit, label, check, combo})
        layout->addWidget(control);
    QList<QToolButton*> bottom =
        dlg->Parts().ribbon->AppMenu()->findChildren<QToolButton*>(QStringLiteral("RibbonAppMenuBottom"));
    ASSERT_EQ(bottom.size(), 2);
    for (const auto& s : kEverySkinAndStyle) {
        SCOPED_TRACE(std::string(s.skin) + " " + std::to_string(s.style));
        Wear(s.skin, s.style);
        QApplication::processEvents();
        for (QWidget* control : std::initializer_list<QWidget*>{edit, label, check, combo}) {
            SCOPED_TRACE(control->metaObject()->className());
            form.adjustSize();
            QRect text = control->rect().adjusted(3, 3, -3, -3);
            if (control == check) // right of its box
                text.setLeft(check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) + 6);
            control->setEnabled(true);
            const double enabled = SkinLookTextContrast(form.grab(control->geometry()).toImage(), text);
            control->setEnabled(false);
            const double disabled = SkinLookTextContrast(form.grab(control->geometry()).toImage(), text);
            control->setEnabled(true);
            EXPECT_GE(enabled, 4.5);
            EXPECT_LT(disabled, enabled * 0.6) << "enabled " << enabled << ", disabled " << disabled;
        }
        // "About" beside the tabs, which waits for the end of a run.
        for (QWidget* control : dlg->Parts().ribbon->FindControls(cmd::kAbout)) {
            auto* about = qobject_cast<QToolButton*>(control);
            if (!about || about->objectName() != QStringLiteral("RibbonTabRowButton"))
                continue;
            SCOPED_TRACE("About");
            const QRect caption(about->iconSize().width() + 6, 2, about->width() - about->iconSize().width() - 8,
                                about->height() - 4);
            // As it shows in the window, over the tab row.
            const auto shown = [&] { return dlg->grab(QRect(about->mapTo(dlg.get(), QPoint()), about->size())).toImage(); };
            about->setEnabled(true);
            const double enabled = SkinLookTextContrast(shown(), caption);
            about->setEnabled(false);
            const double disabled = SkinLookTextContrast(shown(), caption);
            about->setEnabled(true);
            EXPECT_LT(disabled, enabled * 0.6) << "enabled " << enabled << ", disabled " << disabled;
        }
        for (QToolButton* button : bottom) {
            SCOPED_TRACE(button->text().toStdString());
            const QImage image = button->grab().toImage();
            // The caption, right of the picture.
            const QRect caption(button->iconSize().width() + 8, 3, button->width() / 2, button->height() - 6);
            EXPECT_GE(SkinLookTextContrast(image, caption), 4.5);
        }
        // The menu's entries, with the mouse over them.
        int entries = 0;
        for (QToolButton* entry :
             dlg->Parts().ribbon->AppMenu()->findChildren<QToolButton*>(QStringLiteral("RibbonAppMenuItem"))) {
            if (!entry->isEnabled())
                continue;
            ++entries;
            SCOPED_TRACE(entry->text().toStdString());
            entry->setAttribute(Qt::WA_UnderMouse, true);
            const QImage image = entry->grab().toImage();
            entry->setAttribute(Qt::WA_UnderMouse, false);
            const QRect caption(entry->iconSize().width() + 8, 3, entry->width() / 3, entry->height() - 6);
            EXPECT_GE(SkinLookTextContrast(image, caption), 4.5) << "under the mouse";
        }
        EXPECT_GE(entries, 3);
    }
}

// The output folder is chosen with "Browse...", never typed: on every skin its
// box is filled unlike the URL box beside it, which takes typing, and its
// folder still reads.
TEST_F(SkinnedMainDlg, TheOutputFolderBoxLooksReadOnlyOnEverySkin)
{
    Open();
    dlg->SelectRibbonTab(dlg->FindRibbonTab(QStringLiteral("Downloader")));
    dlg->ShowOutputFolder(QStringLiteral("/home/user/Videos/Kestrune/"));
    QLineEdit* url = dlg->Parts().urlEdit->Edit();
    QLineEdit* folder = dlg->Parts().outputFolderEdit->Edit();
    ASSERT_TRUE(folder->isReadOnly());
    const auto shown = [&](QLineEdit* edit) {
        return dlg->grab(QRect(edit->mapTo(dlg.get(), QPoint()), edit->size())).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (const auto& s : kEverySkinAndStyle) {
        SCOPED_TRACE(std::string(s.skin) + " " + std::to_string(s.style));
        Wear(s.skin, s.style);
        QApplication::processEvents();
        const QImage typed = shown(url);
        const QImage fixed = shown(folder);
        // Right of any text, inside the frame.
        const QRgb typedFill = typed.pixel(typed.width() - 6, typed.height() / 2);
        const QRgb fixedFill = fixed.pixel(fixed.width() - 6, fixed.height() / 2);
        EXPECT_GE(SkinLookContrast(typedFill, fixedFill), 1.2);
        EXPECT_GE(SkinLookTextContrast(fixed, QRect(3, 3, fixed.width() / 3, fixed.height() - 6)), 4.5);
    }
}

// A ticked box and a chosen radio button must look unlike empty ones. Under
// Graphite the plain style drew their marks in its light text colour on a white
// box, and "Shut down PC when done" or the power choice could not be read.
TEST_F(SkinnedMainDlg, ATickAndAChoiceShowOnEverySkin)
{
    Open();
    QDialog form;
    auto* layout = new QVBoxLayout(&form);
    auto* check = new QCheckBox(QStringLiteral("MMMMMMMM"));
    auto* radio = new QRadioButton(QStringLiteral("MMMMMMMM"));
    auto* other = new QRadioButton(QStringLiteral("MMMMMMMM"));
    for (QWidget* control : std::initializer_list<QWidget*>{check, radio, other})
        layout->addWidget(control);
    for (const auto& s : kEverySkinAndStyle) {
        SCOPED_TRACE(std::string(s.skin) + " " + std::to_string(s.style));
        Wear(s.skin, s.style);
        QApplication::processEvents();
        form.adjustSize();
        form.grab(); // lays the skin's boxes out before they are measured
        for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{check, radio}) {
            SCOPED_TRACE(control->metaObject()->className());
            // The box, left of the text.
            const int side = control->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, control) + 4;
            const QRect box(control->geometry().topLeft(), QSize(side, control->height()));
            other->setChecked(true);
            check->setChecked(false);
            const QImage empty = form.grab(box).toImage().convertToFormat(QImage::Format_RGB32);
            control->setChecked(true);
            const QImage ticked = form.grab(box).toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(empty.size(), ticked.size());
            double strongest = 1.0;
            for (int y = 0; y < empty.height(); ++y)
                for (int x = 0; x < empty.width(); ++x)
                    strongest = std::max(strongest, SkinLookContrast(empty.pixel(x, y), ticked.pixel(x, y)));
            EXPECT_GE(strongest, 3.0);
        }
    }
}

// The markup tips of the file list and of the profile choice bring their own
// light face; their text must stay dark on it when a dark skin makes tooltips'
// text light.
TEST_F(SkinnedMainDlg, TheListsAndProfilesTipsReadOnEverySkin)
{
    const char* const skins[] = {"Classic.qss", "Graphite.qss", "Vista.qss"};
    Open();
    const QString tip = QString::fromLatin1(TooltipFrameHeader) +
                        QString::fromLatin1(FileTooltipTemplate).replace(QStringLiteral("%filename"), QStringLiteral("MMMMMMMM")) +
                        QString::fromLatin1(TooltipFrameFooter);
    QWidget anchor;
    anchor.resize(40, 40);
    anchor.show();
    for (const char* skin : skins) {
        SCOPED_TRACE(skin);
        Wear(skin, cmd::kStyleBlue);
        QApplication::processEvents();
        QToolTip::hideText();
        QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), tip, &anchor);
        QWidget* label = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    label = w;
            return label != nullptr;
        }));
        const QImage image = label->grab().toImage();
        // The markup's own face fills the tip but for its border.
        EXPECT_GE(SkinLookTextContrast(image, image.rect().adjusted(6, 6, -6, -6)), 4.5);
    }
    QToolTip::hideText();
}

// The profile editor and the encoder settings dialogs under every skin and
// colour style: each list is as wide as its longest entry ("H.264/AVC
// (Advanced Video Coding)" among the video codecs).
TEST_F(SkinnedMainDlg, EveryListOfTheProfileWindowsShowsItsEntriesWhole)
{
    Open();
    for (const auto& s : kEverySkinAndStyle) {
        SCOPED_TRACE(std::string(s.skin) + " " + std::to_string(s.style));
        Wear(s.skin, s.style);
        QApplication::processEvents();
        CProfilesEditor editor(dlg.get());
        editor.SetProfileManager(&Manager());
        editor.show();
        QApplication::processEvents();
        ASSERT_NE(editor.findChild<QComboBox*>(QStringLiteral("1141")), nullptr);
        SkinLookExpectListsWhole(&editor);
        CXviDSettings xvid(dlg.get());
        CH264Settings h264(dlg.get());
        for (QDialog* dialog : std::initializer_list<QDialog*>{&xvid, &h264}) {
            dialog->show();
            auto* tabs = dialog->findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                QApplication::processEvents();
                SkinLookExpectListsWhole(dialog);
            }
            dialog->hide();
        }
    }
}

// The editor's transport buttons, the screenshot camera among them, show
// their pictures on every skin's button face, and its tabs read on it.
TEST_F(SkinnedMainDlg, TheEditorsButtonPicturesAndTabsReadOnEverySkin)
{
    const struct {
        const char* skin;
        int style;
    } skins[] = {{"Graphite.qss", cmd::kStyleBlack}, {"Graphite.qss", cmd::kStyleBlue}, {"Vista.qss", cmd::kStyleBlack},
                 {"Classic.qss", cmd::kStyleBlue}};
    Open();
    CVideoEditor editor(dlg.get());
    editor.show();
    for (const auto& s : skins) {
        SCOPED_TRACE(std::string(s.skin) + " " + std::to_string(s.style));
        Wear(s.skin, s.style);
        QApplication::processEvents();
        for (int id : {1023, 1041, 1034, 1032, 1031, 1033, 1040, 1037, 1036}) {
            SCOPED_TRACE(id);
            QPushButton* button = editor.Button(id);
            ASSERT_NE(button, nullptr);
            EXPECT_GE(SkinLookPictureBodyContrast(button), 2.0);
        }
        // The tabs of the cut areas and markers wear the window's faces, not the desktop's light grey.
        auto* tabs = editor.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        const QImage window = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb face = window.pixel(tabs->mapTo(&editor, QPoint(-3, tabs->tabBar()->height() / 2)));
        const QImage bar = tabs->tabBar()->grab().toImage();
        for (int i = 0; i < tabs->count(); ++i) {
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            const QImage tab = bar.copy(tabs->tabBar()->tabRect(i).adjusted(2, 2, -2, -2));
            EXPECT_LT(SkinLookContrast(SkinLookMostCommonColour(tab), face), 3.0);
            EXPECT_GE(SkinLookTextContrast(tab, tab.rect()), 4.5);
        }
    }
}

// "Minimize to tray" carries a picture, so its tick is drawn round the
// picture: on every skin the ticked entry must look plainly unlike the clear
// one, or the user cannot tell whether the option is on.
TEST_F(SkinnedMainDlg, TheTickOfMinimizeToTrayShowsOnEverySkin)
{
    const struct {
        const char* skin;
        int style;
    } skins[] = {{"Classic.qss", cmd::kStyleBlue}, {"Graphite.qss", cmd::kStyleBlack}, {"Graphite.qss", cmd::kStyleSilver},
                 {"Vista.qss", cmd::kStyleBlue},   {"Vista.qss", cmd::kStyleBlack},     {"Vista.qss", cmd::kStyleSilver}};
    Open();
    auto* options = dlg->findChild<QMenu*>(QStringLiteral("OptionsMenu"));
    ASSERT_NE(options, nullptr);
    QAction* tray = nullptr;
    for (QAction* action : options->actions())
        if (action->data().toInt() == cmd::kMinimizeToTray)
            tray = action;
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(tray->isCheckable());
    for (const auto& s : skins) {
        SCOPED_TRACE(std::string(s.skin) + " " + std::to_string(s.style));
        Wear(s.skin, s.style);
        options->popup(QPoint(0, 0));
        ASSERT_TRUE(WaitFor([&] { return options->isVisible(); }));
        const auto entry = [&](bool ticked) {
            tray->setChecked(ticked);
            QApplication::processEvents();
            return options->grab(options->actionGeometry(tray)).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage clear = entry(false);
        const QImage ticked = entry(true);
        options->close();
        ASSERT_EQ(clear.size(), ticked.size());
        int marked = 0;
        for (int y = 0; y < clear.height(); ++y)
            for (int x = 0; x < clear.width(); ++x)
                if (SkinLookContrast(clear.pixel(x, y), ticked.pixel(x, y)) >= 1.5)
                    ++marked;
        // The plain style's thin sunken line round the picture changes some
        // 40 pixels and is hard to see; a tick that shows fills the picture's box.
        EXPECT_GE(marked, 80);
    }
}

// The about box's two links are rich text, coloured by the palette and not
// by the sheets: on Graphite's dark faces they were dark blue on dark grey.
// Its pane's scroll bar wears the skin too, its arrows still showing: on
// Graphite it was the desktop's light grey bar.
TEST_F(SkinnedMainDlg, TheAboutBoxsLinksAndScrollBarReadOnEverySkin)
{
    const QColor desktopLink = QApplication::palette().color(QPalette::Link);
    for (const auto& worn : kEverySkinAndStyle) {
        SCOPED_TRACE(std::string(worn.skin) + " " + std::to_string(worn.style));
        Wear(worn.skin, worn.style);
        CHelpDialog dialog;
        dialog.show();
        QApplication::processEvents();
        const QImage image = dialog.grab().toImage();
        for (const char* name : {"1182", "1183"}) {
            auto* link = dialog.findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(link, nullptr);
            EXPECT_GE(SkinLookTextContrast(image, link->geometry()), 4.5) << name;
        }
        auto* pane = dialog.findChild<QPlainTextEdit*>(QStringLiteral("1136"));
        ASSERT_NE(pane, nullptr);
        QScrollBar* bar = pane->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        const QImage barImage = bar->grab().toImage();
        const QRgb paneFace = SkinLookMostCommonColour(pane->viewport()->grab().toImage());
        EXPECT_LT(SkinLookContrast(SkinLookMostCommonColour(barImage), paneFace), 2.0);
        const int side = bar->width();
        for (const QRect arrow : {QRect(0, 0, side, side), QRect(0, bar->height() - side, side, side)})
            EXPECT_GE(SkinLookTextContrast(barImage.copy(arrow), QRect(2, 2, side - 4, side - 4)), 3.0);
    }
    LoadSkin(QString(), QString());
    CHelpDialog unskinned;
    EXPECT_EQ(unskinned.findChild<QLabel*>(QStringLiteral("1182"))->palette().color(QPalette::Link), desktopLink);
}

// The help tab's links stand on the ribbon's light pages in every colour
// style: Graphite's link colour, made for its dark faces, was light blue there.
TEST_F(SkinnedMainDlg, TheRibbonsLinksReadOnEverySkinAndStyle)
{
    Open();
    dlg->SelectRibbonTab(dlg->FindRibbonTab(QStringLiteral("Help")));
    QApplication::processEvents();
    for (const auto& worn : kEverySkinAndStyle) {
        for (int style : {cmd::kStyleBlue, cmd::kStyleBlack, cmd::kStyleAqua, cmd::kStyleSilver}) {
            SCOPED_TRACE(std::string(worn.skin) + " " + std::to_string(worn.style) + ", ribbon " +
                         std::to_string(style));
            Wear(worn.skin, worn.style);
            dlg->OnRibbonStyle(style);
            QApplication::processEvents();
            int links = 0;
            for (int command : {cmd::kVisitSite, cmd::kTechnicalSupport, cmd::kCheckForUpdates}) {
                for (QWidget* control : dlg->Parts().ribbon->FindControls(command)) {
                    if (control->objectName() != QStringLiteral("RibbonHyperlink") || !control->isVisible())
                        continue;
                    ++links;
                    // As it shows in the window, over the page's gradient.
                    const QImage shown =
                        dlg->grab(QRect(control->mapTo(dlg.get(), QPoint()), control->size())).toImage();
                    EXPECT_GE(SkinLookTextContrast(shown, shown.rect().adjusted(2, 2, -2, -2)), 4.5) << command;
                }
            }
            EXPECT_EQ(links, 3);
        }
    }
}

// The lists' column captions wear the skin's faces: on Graphite they stood as
// light desktop bars over the dark lists.
TEST_F(SkinnedMainDlg, TheListsCaptionsWearTheSkinOnEveryPage)
{
    Open();
    for (const auto& worn : kEverySkinAndStyle) {
        SCOPED_TRACE(std::string(worn.skin) + " " + std::to_string(worn.style));
        Wear(worn.skin, worn.style);
        int headers = 0;
        for (const char* page : {"Conversion", "Downloader"}) {
            dlg->SelectRibbonTab(dlg->FindRibbonTab(QString::fromLatin1(page)));
            QApplication::processEvents();
            for (auto* view : dlg->findChildren<QTreeView*>()) {
                QHeaderView* header = view->header();
                if (!view->isVisible() || !header->isVisible() || header->height() < 8)
                    continue;
                ++headers;
                SCOPED_TRACE(page + std::string(" ") + view->metaObject()->className());
                const QImage caption = header->grab().toImage();
                const QRgb list = SkinLookMostCommonColour(view->viewport()->grab().toImage());
                EXPECT_LT(SkinLookContrast(SkinLookMostCommonColour(caption), list), 2.0);
                EXPECT_GE(SkinLookTextContrast(caption, caption.rect()), 4.5);
            }
        }
        EXPECT_GE(headers, 3);
    }
}
