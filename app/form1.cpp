// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/form1.h"

#include "app/caption.h"
#include "app/certificatedialog.h"
#include "app/dialogtexts.h"
#include "app/frmdebug.h"
#include "app/optiongroup.h"
#include "app/placement.h"
#include "app/qtservices/qtext.h"
#include "app/qtservices/qtui.h"
#include "app/windowhost.h"
#include "buildrun/buildrun.h"
#include "buildrun/generation.h"
#include "buildrun/signing.h"
#include "buildrun/workfiles.h"
#include "languages/languages.h"
#include "platform/nativeservices.h"
#include "scan/scan.h"
#include "settings/checks.h"
#include "settings/defaults.h"
#include "settings/symbian9checks.h"
#include "uid/uid.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace bw {

namespace {

using qt::fromQt;
using qt::toQt;

// Runs the wizard's main window: it builds the form, gathers its state into a ProjectSettings and
// hands that to a BuildRun. The constructor supplies the services the caller left out, then makes
// the controls, the progress window, the host and the run, and connects the handlers last.
// Choosing a project folder fills the file list and decides the generation, which shows or hides
// the signing row. The create button starts a run; while that waits for the builder, timer ticks
// carry it on. Closing this window or the progress window's "close all" leads to endProgram(),
// which acts once.
template <class T>
T* named(T* widget, const char* name, const QString& accessibleName) {
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessibleName);
    return widget;
}

// A read-only box drawn on the window's colour rather than the white of a box the user types
// into; its text keeps its colour, so that the path stays as readable as before.
void lookReadOnly(QLineEdit& box) {
    // Works on a copy of the palette, which takes effect with setPalette(). A line edit fills its
    // background with the Base colour, so that is the one replaced; the disabled group stays as
    // the style has it.
    QPalette palette = box.palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    box.setPalette(palette);
}

// The tip shows a long path whole, without scrolling the box.
void showFolder(QLineEdit& box, const QString& folder) {
    box.setText(folder);
    box.setToolTip(folder);
}

// Rows of the file list tall enough for the accents of capital letters, which reach above the
// font's ascent in common fonts and were cut off at the top of each row.
class RoomyRows final : public QStyledItemDelegate {
public:
    // The view is the parent because setItemDelegate() takes no ownership; as a child, the
    // delegate goes when the view goes. The font is measured once, here.
    explicit RoomyRows(QWidget& view) : QStyledItemDelegate(&view) {
        const QFontMetrics fm = view.fontMetrics();
        const QRect above =
            fm.tightBoundingRect(QStringLiteral("\u00C2\u00C4\u00C5\u00C9\u00CA\u00D6\u00DC"));
        const QRect below = fm.tightBoundingRect(QStringLiteral("\u00C7gjpqy"));
        // Tops are negative above the baseline. With an ascent of 12 and a top of -14, the accents
        // stick out by 2; with a descent of 4 and a bottom of 3, nothing sticks out below (-1).
        // The largest value, 2, is doubled to 4 so that the centred text gains it on both sides.
        // The 1 in the list gives at least 2 pixels more in any font.
        m_extra = 2 * std::max({1, -above.top() - fm.ascent(), below.bottom() - fm.descent()});
    }
    // Adds to the style's own height rather than replacing it, so that icons and the style's
    // margins keep their room.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rheight() += m_extra;
        return size;
    }

private:
    int m_extra = 0;
};

// A caption that does not touch its button's edges: at least one average character of room
// on either side.
void giveCaptionRoom(QPushButton& button) {
    // Four average characters make two on each side. A caption 60 pixels wide with an average
    // character of 7 asks for 60 + 28 = 88; a size hint of 80 gives way to it, one of 95 wins.
    const QFontMetrics fm = button.fontMetrics();
    const int wanted = fm.horizontalAdvance(button.text()) + 4 * fm.averageCharWidth();
    button.setMinimumWidth(std::max(wanted, button.sizeHint().width()));
}

// A label's text as a screen reader should say it for the field beside it.
QString fieldName(const QString& label) {
    // "&Project path:" becomes "Project path": the marker goes first, then a colon at the end,
    // which belongs to the label's look and not to the name.
    QString name = app::plainCaption(label);
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

} // namespace

// The services in `dialogs` that the caller gives stay the caller's and must outlive the window,
// whose destructor still touches the timer. Those left null are made here and owned by the window.
// The window flags name title, system menu and close button only, so there is no button to
// minimise or maximise.
Form1::Form1(std::string programFolder, Form1Dialogs dialogs, std::function<void()> quit)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      m_programFolder(std::move(programFolder)), m_quit(std::move(quit)),
      m_dialogs(std::move(dialogs)) {
    m_stateFolder = m_dialogs.stateFolder.empty() ? platform::stateFolder() : m_dialogs.stateFolder;
    // Read before createControls(), which puts the remembered vendor into its box.
    m_signing = readRemembered(m_stateFolder);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Boxwright Wizard by Orlo"));
    setWindowIcon(app::applicationIcon());

    // The inner assignment keeps the new object alive in its member and get() passes the plain
    // pointer on. The rest of the class then uses m_dialogs alone and need not ask who owns a
    // service.
    if (!m_dialogs.messages)
        m_dialogs.messages = (m_ownMessages = std::make_unique<qt::QtMessageBoxes>(this)).get();
    if (!m_dialogs.input)
        m_dialogs.input = (m_ownInput = std::make_unique<qt::QtInputBox>(this)).get();
    if (!m_dialogs.folders)
        m_dialogs.folders = (m_ownFolders = std::make_unique<qt::QtFolderPicker>(this)).get();
    if (!m_dialogs.files)
        m_dialogs.files = (m_ownFiles = std::make_unique<qt::QtFilePicker>(this)).get();
    if (!m_dialogs.pump)
        m_dialogs.pump = (m_ownPump = std::make_unique<qt::QtEventPump>()).get();
    if (!m_dialogs.timer)
        m_dialogs.timer =
            (m_ownTimer = std::make_unique<qt::QtTimer>(defaults::kTimerIntervalMs)).get();
    if (!m_quit)
        m_quit = [] { QCoreApplication::quit(); };
    Timer1 = m_dialogs.timer;

    // The order is fixed: the layout and the tab order both use the control pointers that
    // createControls() sets.
    createControls();
    layOutControls();
    setTabOrderByRows();

    // The load sequence.
    PopupText = defaults::defaultPopupText();
    // Needs the language box to fill and the message service to warn with, so it comes after both
    // exist.
    LoadLang();
    m_progress = std::make_unique<frmDebug>();
    m_progress->setWindowIcon(windowIcon());
    // Set by hand, because the drive button was checked in createControls(), before any handler
    // was connected that would have set it.
    DestDrive = defaults::kDestDrive;
    // On an empty list Qt keeps the index at -1, which settings() turns into an empty language.
    CmbLang->setCurrentIndex(0);
    m_progress->hide();

    m_native = std::make_unique<NativeServices>();
    m_host = std::make_unique<WindowHost>(*this, *List1, *m_progress, *m_dialogs.messages,
                                          *m_dialogs.pump, *Timer1);
    BuildServices services = m_native->forRun(m_programFolder);
    // The run gets the folder from which the window read its signing, also when the caller named
    // one of its own.
    services.stateFolder = m_stateFolder;
    m_run = std::make_unique<BuildRun>(*m_host, services);
    m_host->setCheckFailedHandler([this](checks::Box box) { focusBox(box); });
    // A timer handed in by the caller can arrive in any state, so it is stopped before it gets a
    // handler.
    Timer1->setEnabled(false);
    Timer1->setHandler([this] {
        // Once the program is ending the run has been abandoned, and a tick that still arrives
        // must not carry it on.
        if (m_ending)
            return;
        m_run->timerTick();
        // The tick may have finished the run. The host is told then; as long as the builder is
        // awaited, the next tick looks again.
        if (!m_run->waitingForBuilder())
            m_host->runEnded();
    });

    // Last, so that giving the controls their first values runs no handler. It also needs
    // m_progress, whose signal it connects.
    connectHandlers();
}

Form1::~Form1() {
    // The timer may outlive the window when a test owns it.
    Timer1->setEnabled(false);
    // The handler captures `this`, so it is taken out as well: a later tick would otherwise call
    // into a destroyed window.
    Timer1->setHandler({});
}

// Makes the controls with their object names, accessible names and starting values, but sets no
// positions and connects nothing. An empty accessible name, written as {}, is filled in from the
// caption by the loop further down.
void Form1::createControls() {
    const ProjectSettings start = defaults::initialSettings();

    Label8 = named(new QLabel(QStringLiteral("&Project path:"), this), "Label8", {});
    txtProjPath = named(new QLineEdit(this), "txtProjPath", fieldName(Label8->text()));
    // Read-only rather than disabled: the path stays readable, can be selected and copied, and
    // Tab and screen readers reach it; only the "..." button changes it.
    txtProjPath->setReadOnly(true);
    lookReadOnly(*txtProjPath);
    cmdBrowse = named(new QPushButton(QStringLiteral("..."), this), "cmdBrowse",
                      QStringLiteral("Choose the project folder"));

    Label9 = named(new QLabel(QStringLiteral("&Dest. folder:"), this), "Label9", {});
    txtDest = named(new QLineEdit(this), "txtDest", fieldName(Label9->text()));
    txtDest->setReadOnly(true);
    lookReadOnly(*txtDest);
    cmdDestFol = named(new QPushButton(QStringLiteral("..."), this), "cmdDestFol",
                       QStringLiteral("Choose the destination folder"));

    Label1 = named(new QLabel(QStringLiteral("Select &language:"), this), "Label1", {});
    CmbLang = named(new QComboBox(this), "CmbLang", fieldName(Label1->text()));
    CmbLang->setEditable(false);
    // About twenty entries at a time rather than a list the height of the screen. Styles that
    // open the list as a menu ignore the count; the style sheet asks for a plain list.
    CmbLang->setMaxVisibleItems(20);
    CmbLang->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));

    Label2 = named(new QLabel(QStringLiteral("&Name of the program:"), this), "Label2", {});
    txtName =
        named(new QLineEdit(toQt(start.ProgramName), this), "txtName", fieldName(Label2->text()));
    txtName->setMaxLength(defaults::kMaxNameLength);

    Label3 = named(new QLabel(QStringLiteral("&UID:"), this), "Label3", {});
    txtUID = named(new QLineEdit(toQt(start.Uid), this), "txtUID", fieldName(Label3->text()));
    txtUID->setMaxLength(defaults::kMaxUidLength);
    Command2 =
        named(new QPushButton(QStringLiteral("?"), this), "Command2", QStringLiteral("UID help"));
    readUi = named(new QPushButton(QStringLiteral("&Take from a file"), this), "readUi",
                   QStringLiteral("Take the UID from a file"));
    Label4 = named(new QLabel(QStringLiteral("&Ver.:"), this), "Label4", {});
    txtVer = named(new QLineEdit(toQt(start.Version), this), "txtVer", QStringLiteral("Version"));
    txtVer->setMaxLength(defaults::kMaxVersionLength);
    Label5 = named(new QLabel(QStringLiteral("&Min.:"), this), "Label5", {});
    txtMin =
        named(new QLineEdit(toQt(start.Minor), this), "txtMin", QStringLiteral("Minor version"));
    txtMin->setMaxLength(defaults::kMaxMinorLength);

    ckSupp = named(new QCheckBox(QStringLiteral("&Support all symbians"), this), "ckSupp", {});
    ckSupp->setChecked(start.SupportAllSymbians);
    createSigningControls();

    // g, not o: the vendor's label needs the o, whose other letters are all taken.
    chkPopup = named(new QCheckBox(QStringLiteral("Popup durin&g install"), this), "chkPopup", {});
    chkPopup->setChecked(start.PopupOn);
    cmdEditPop = named(new QPushButton(QStringLiteral("Ed&it"), this), "cmdEditPop",
                       QStringLiteral("Edit the popup text"));
    // The two popup options have no frame of their own; screen readers still hear their group.
    popupOptions = new OptionGroup(QStringLiteral("Popup buttons"), this);
    popupOptions->setObjectName(QStringLiteral("popupOptions"));
    optOkCanc = named(new QRadioButton(QStringLiteral("O&k/Cancel (abort)"), popupOptions),
                      "optOkCanc", {});
    optCanc = named(new QRadioButton(QStringLiteral("Cancel onl&y"), popupOptions), "optCanc", {});
    // Two separate button groups keep the popup choice and the drive choice apart, each with one
    // button checked at a time.
    popupGroup = new QButtonGroup(this);
    popupGroup->setObjectName(QStringLiteral("popupGroup"));
    popupGroup->setExclusive(true);
    popupGroup->addButton(optOkCanc);
    popupGroup->addButton(optCanc);
    (start.PopupMode == PopupMode::OkCancel ? optOkCanc : optCanc)->setChecked(true);
    // The same rule as in chkPopupClick(), applied here by hand because that handler is not
    // connected yet when the check box gets its first state.
    for (QWidget* w : {static_cast<QWidget*>(cmdEditPop), static_cast<QWidget*>(optCanc),
                       static_cast<QWidget*>(optOkCanc)})
        w->setEnabled(start.PopupOn);

    Frame2 = named(new QGroupBox(QStringLiteral("Default install in:"), this), "Frame2", {});
    optD1 = named(new QRadioButton(QStringLiteral("&Ask"), Frame2), "optD1", {});
    optD2 = named(new QRadioButton(QStringLiteral("&C:\\"), Frame2), "optD2", {});
    optD3 = named(new QRadioButton(QStringLiteral("&E:\\"), Frame2), "optD3", {});
    driveGroup = new QButtonGroup(this);
    driveGroup->setObjectName(QStringLiteral("driveGroup"));
    driveGroup->setExclusive(true);
    driveGroup->addButton(optD1);
    driveGroup->addButton(optD2);
    driveGroup->addButton(optD3);
    optD1->setChecked(true);

    List1 = named(new QListWidget(this), "List1", QStringLiteral("Files of the project"));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The rows stay in the order in which the host puts them in.
    List1->setSortingEnabled(false);
    List1->setItemDelegate(new RoomyRows(*List1));

    cmdDo = named(new QPushButton(QStringLiteral("C&reate .sis file"), this), "cmdDo", {});
    Command1 = named(new QPushButton(QStringLiteral("A&bout"), this), "Command1", {});

    // Captions are the accessible names wherever a control has one.
    for (QWidget* w : findChildren<QWidget*>()) {
        // Names given above win: "..." or "?" would tell a listener nothing.
        if (!w->accessibleName().isEmpty())
            continue;
        // The search also goes through children of children, so it meets widgets that Qt makes
        // inside others; whatever is neither label, button nor group box stays as it is.
        // QAbstractButton covers push buttons, check boxes and radio buttons at once.
        if (auto* label = qobject_cast<QLabel*>(w))
            w->setAccessibleName(app::plainCaption(label->text()));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            w->setAccessibleName(app::plainCaption(button->text()));
        else if (auto* frame = qobject_cast<QGroupBox*>(w))
            w->setAccessibleName(app::plainCaption(frame->title()));
    }
    // Enter and keypad Enter press the focused button, as Space does. Outside a dialog, only
    // an auto-default button takes them.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(true);
    // The small buttons say in words what their sign stands for.
    for (QPushButton* small : {cmdBrowse, cmdDestFol, Command2})
        small->setToolTip(small->accessibleName());
    // A label's mnemonic moves the focus to its buddy: the P of "&Project path:" leads to
    // txtProjPath. A label without a buddy would have a marker that leads nowhere.
    Label8->setBuddy(txtProjPath);
    Label9->setBuddy(txtDest);
    Label1->setBuddy(CmbLang);
    Label2->setBuddy(txtName);
    Label3->setBuddy(txtUID);
    Label4->setBuddy(txtVer);
    Label5->setBuddy(txtMin);
}

// Sizes are counted in characters and line heights of the window's font, so the form grows with
// it. All controls must exist by now, the signing row included.
void Form1::layOutControls() {
    const QFontMetrics fm = fontMetrics();
    const int digit = fm.horizontalAdvance(QLatin1Char('0'));
    // Room for the frame and the inner margins beside the characters. With digits 8 pixels and
    // spaces 4 pixels wide, the padding is 4 * 4 + 8 = 24, and the UID box for 9 characters
    // becomes 9 * 8 + 24 = 96.
    const int boxPadding = 4 * fm.horizontalAdvance(QLatin1Char(' ')) + 8;
    const auto boxWidth = [&](int chars) { return chars * digit + boxPadding; };

    txtProjPath->setMinimumWidth(44 * digit);
    txtUID->setFixedWidth(boxWidth(9));
    txtVer->setFixedWidth(boxWidth(2));
    txtMin->setFixedWidth(boxWidth(3));
    const int small = fm.horizontalAdvance(QStringLiteral("...")) + 3 * digit;
    // At least as wide as it is tall: with dots 9 pixels wide together and digits of 8, `small` is
    // 33, which a button of height 25 takes and one of height 40 exceeds.
    for (QPushButton* b : {cmdBrowse, cmdDestFol, Command2})
        b->setFixedWidth(std::max(small, b->sizeHint().height()));
    for (QPushButton* b : {readUi, cmdEditPop, cmdDo, Command1})
        giveCaptionRoom(*b);

    auto* grid = new QGridLayout;
    // The middle column takes all the spare width; labels and small buttons keep their natural
    // size.
    grid->setColumnStretch(1, 1);
    grid->addWidget(Label8, 0, 0);
    grid->addWidget(txtProjPath, 0, 1);
    grid->addWidget(cmdBrowse, 0, 2);
    grid->addWidget(Label9, 1, 0);
    grid->addWidget(txtDest, 1, 1);
    grid->addWidget(cmdDestFol, 1, 2);
    grid->addWidget(Label1, 2, 0);
    // Spans the button column too, since this row has no "..." button; the name and UID rows do
    // the same.
    grid->addWidget(CmbLang, 2, 1, 1, 2);
    grid->addWidget(Label2, 3, 0);
    grid->addWidget(txtName, 3, 1, 1, 2);
    grid->addWidget(Label3, 4, 0);
    auto* uidRow = new QHBoxLayout;
    uidRow->addWidget(txtUID);
    uidRow->addWidget(Command2);
    uidRow->addWidget(readUi);
    // The stretch pushes the version boxes to the right edge and keeps the UID controls together
    // on the left.
    uidRow->addStretch(1);
    uidRow->addWidget(Label4);
    uidRow->addWidget(txtVer);
    uidRow->addSpacing(digit);
    uidRow->addWidget(Label5);
    uidRow->addWidget(txtMin);
    grid->addLayout(uidRow, 4, 1, 1, 2);

    auto* popupRow = new QHBoxLayout;
    popupRow->addWidget(chkPopup);
    popupRow->addWidget(cmdEditPop);
    popupRow->addStretch(1);
    auto* popupBox = new QVBoxLayout;
    popupBox->addLayout(popupRow);
    auto* options = new QVBoxLayout(popupOptions);
    // Without the layout's usual margins, the invisible group does not shift its options; their
    // indent comes from the spacing below alone.
    options->setContentsMargins(0, 0, 0, 0);
    popupBox->addWidget(popupOptions);
    for (QRadioButton* option : {optOkCanc, optCanc}) {
        auto* indented = new QHBoxLayout;
        indented->addSpacing(3 * digit);
        indented->addWidget(option);
        indented->addStretch(1);
        options->addLayout(indented);
    }

    auto* drives = new QHBoxLayout(Frame2);
    drives->addWidget(optD1);
    drives->addWidget(optD2);
    drives->addWidget(optD3);

    auto* optionsRow = new QHBoxLayout;
    optionsRow->addLayout(popupBox, 1);
    optionsRow->addWidget(Frame2, 1);

    auto* buttons = new QHBoxLayout;
    // One and a half times the natural height, in whole pixels: 25 gives 75 / 2 = 37. Both buttons
    // of the row share it.
    const int tall = cmdDo->sizeHint().height() * 3 / 2;
    cmdDo->setMinimumHeight(tall);
    Command1->setMinimumHeight(tall);
    buttons->addWidget(cmdDo);
    buttons->addStretch(1);
    buttons->addWidget(Command1);

    auto* rows = new QVBoxLayout(this);
    // The window always takes the size its content asks for and cannot be resized by hand. When
    // the signing row appears or goes, the window follows without further code.
    rows->setSizeConstraint(QLayout::SetFixedSize);
    rows->addLayout(grid);
    auto* supportRow = new QHBoxLayout;
    supportRow->addWidget(ckSupp, 1);
    auto* signing = new QHBoxLayout(signRow);
    // signRow is a widget within a row, so its own margins would make that row taller than the
    // check box beside it needs.
    signing->setContentsMargins(0, 0, 0, 0);
    signing->addWidget(Label6);
    signing->addWidget(txtVendor, 1);
    signing->addWidget(cmdCert);
    giveCaptionRoom(*cmdCert);
    supportRow->addWidget(signRow, 1);
    rows->addLayout(supportRow);
    rows->addLayout(optionsRow);
    rows->addWidget(List1);
    rows->addLayout(buttons);

    // The file list takes about half the window's height, as long as the window still fits
    // on the screen; it keeps room for a few entries.
    const int others = rows->sizeHint().height() - List1->sizeHint().height();
    // A list as high as everything else is half the window. With 400 pixels for the rest and lines
    // of 16, a screen with 1080 available leaves 1080 - 400 - 128 = 552, so the list keeps 400;
    // one with 700 leaves 172, and the list shrinks to that.
    int listHeight = others;
    if (const QScreen* shown = screen()) {
        const int room = shown->availableGeometry().height() - others - 8 * fm.height();
        listHeight = std::min(listHeight, room);
    }
    // The lower limit wins over the room on the screen: with lines of 16 pixels the list never
    // gets less than 96, even where `room` is negative.
    List1->setFixedHeight(std::max(listHeight, 6 * fm.height()));
}

void Form1::setTabOrderByRows() {
    // A new control needs its place in this list. Tab skips what is hidden or disabled, so the
    // signing fields can stay in the chain for projects that do not show them.
    const QWidget* order[] = {txtProjPath, cmdBrowse, txtDest,  cmdDestFol, CmbLang,   txtName,
                              txtUID,      Command2,  readUi,   txtVer,     txtMin,    ckSupp,
                              txtVendor,   cmdCert,   chkPopup, cmdEditPop, optOkCanc, optCanc,
                              optD1,       optD2,     optD3,    List1,      cmdDo,     Command1};
    // Each call puts one control right after its predecessor, so the pairs must be linked from
    // first to last. The casts are needed because setTabOrder() takes pointers to non-const
    // widgets.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
}

void Form1::connectHandlers() {
    connect(chkPopup, &QCheckBox::toggled, this, [this] { chkPopupClick(); });
    // A change of drive toggles two buttons, the one that goes off and the one that comes on. Only
    // the latter may set the drive, else the result would hang on the order of the two signals.
    connect(optD1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            DestDrive = driveLetter(InstallDrive::Ask);
    });
    connect(optD2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            DestDrive = driveLetter(InstallDrive::C);
    });
    connect(optD3, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            DestDrive = driveLetter(InstallDrive::E);
    });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowseClick(); });
    connect(cmdDestFol, &QPushButton::clicked, this, [this] { cmdDestFolClick(); });
    connect(cmdEditPop, &QPushButton::clicked, this, [this] { cmdEditPopClick(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2Click(); });
    connect(readUi, &QPushButton::clicked, this, [this] { readUiClick(); });
    connect(cmdDo, &QPushButton::clicked, this, [this] { cmdDoClick(); });
    connect(cmdCert, &QPushButton::clicked, this, [this] { cmdCertClick(); });
    // Comes when the box is left or Enter is pressed, so the file is not written at each key. The
    // comparison saves the write when the text is what is already remembered.
    connect(txtVendor, &QLineEdit::editingFinished, this, [this] {
        if (fromQt(txtVendor->text()) != m_signing.vendor) {
            m_signing.vendor = fromQt(txtVendor->text());
            keepSigning();
        }
    });
    connect(m_progress.get(), &frmDebug::closeAllClicked, this, [this] { endProgram(); });
}

void Form1::LoadLang() {
    const LanguageList list =
        readLanguageList(languageListPath(m_programFolder, platform::separator()));
    // The entries go in before any warning is shown, so the box is already filled while the
    // message is up.
    for (const std::string& entry : list.entries)
        CmbLang->addItem(toQt(platform::fromNarrow(entry)));
    if (!list.error.empty())
        m_dialogs.messages->show(dialogtexts::languageListWarning(list.error),
                                 MessageIcon::Critical,
                                 std::string(dialogtexts::kLanguageListTitle));
}

// A snapshot: the run works on this copy, not on the controls. What the form has no readable box
// for comes from members instead: the popup text, the drive letter, the generation and the paths
// of certificate and key.
ProjectSettings Form1::settings() const {
    ProjectSettings s;
    s.ProjectPath = fromQt(txtProjPath->text());
    s.DestPath = fromQt(txtDest->text());
    s.Language = CmbLang->currentIndex() < 0 ? std::string() : fromQt(CmbLang->currentText());
    s.ProgramName = fromQt(txtName->text());
    s.Uid = fromQt(txtUID->text());
    s.Version = fromQt(txtVer->text());
    s.Minor = fromQt(txtMin->text());
    s.SupportAllSymbians = ckSupp->isChecked();
    s.PopupOn = chkPopup->isChecked();
    s.PopupMode = optCanc->isChecked() ? PopupMode::CancelOnly : PopupMode::OkCancel;
    s.PopupText = PopupText;
    s.DestDrive = DestDrive;
    s.Generation = m_generation;
    // For an older project these three stay at their defaults, so a vendor remembered from
    // elsewhere does not slip in through the hidden row. The vendor is read from the box, because
    // m_signing follows only when the editing is finished.
    if (m_generation == Generation::Symbian9) {
        s.Vendor = fromQt(txtVendor->text());
        s.CertificatePath = m_signing.certificate;
        s.KeyPath = m_signing.key;
    }
    return s;
}

// Only switches the controls on or off; the popup text and the chosen option survive and are there
// again when the box is ticked.
void Form1::chkPopupClick() {
    const bool on = chkPopup->isChecked();
    cmdEditPop->setEnabled(on);
    optCanc->setEnabled(on);
    optOkCanc->setEnabled(on);
}

// Both folder buttons share the last folder: after /work/out was picked as destination, an empty
// project box makes its picker start there too.
std::optional<std::string> Form1::pickFolder(const QLineEdit& box) {
    // At the folder that the box holds, else where the user chose one last.
    const std::string start =
        box.text().isEmpty() ? m_lastFolder : qt::nativeFolderPath(box.text());
    std::optional<std::string> chosen = m_dialogs.folders->pickFolder(start);
    // A cancel or an empty choice does not wipe the remembered folder.
    if (chosen && !chosen->empty())
        m_lastFolder = *chosen;
    return chosen;
}

void Form1::cmdBrowseClick() {
    // A cancel, or a choice without a path, keeps the project as it was: scanning an empty
    // path would name the root of the file system.
    const std::optional<std::string> folder = folderText(pickFolder(*txtProjPath));
    if (!folder)
        return;
    showFolder(*txtProjPath, toQt(*folder));
    // The scan comes first, because both the visible list and the generation are derived from its
    // entries. The generation then decides whether the signing row shows.
    const FileList files = ListFiles(*folder, m_native->dirs);
    m_host->setFileList(files.entries);
    showGeneration(generationOf(files.entries, *folder));
    // Each newly chosen project becomes its own destination, in place of one picked earlier;
    // another destination has to be chosen after the project.
    showFolder(*txtDest, txtProjPath->text());
}

void Form1::cmdDestFolClick() {
    const std::optional<std::string> folder = folderText(pickFolder(*txtDest));
    showFolder(*txtDest, folder ? toQt(*folder) : QString());
}

// The present text is offered for editing. An empty answer changes nothing, so the popup text
// cannot be emptied this way.
void Form1::cmdEditPopClick() {
    const std::string answer = m_dialogs.input->ask(
        std::string(dialogtexts::kPopupPrompt), std::string(dialogtexts::kPopupTitle), PopupText);
    if (!answer.empty())
        PopupText = answer;
}

void Form1::Command1Click() {
    // Where the next run will work: the program folder, or the state folder of an installed
    // or shared copy.
    const WorkFolderChoice work = chooseWorkFolder(m_programFolder, {}, kNativeDialect);
    m_dialogs.messages->show(dialogtexts::aboutText(work.error.empty() ? work.folder : work.error),
                             MessageIcon::Information, std::string(dialogtexts::kAboutTitle));
}

void Form1::Command2Click() {
    m_dialogs.messages->show(dialogtexts::uidHelpText(), MessageIcon::Information,
                             std::string(dialogtexts::kUidHelpTitle));
}

void Form1::readUiClick() {
    // In the project, where its earlier builds lie, once one is chosen.
    const QString project = txtProjPath->text();
    const std::optional<std::string> path = m_dialogs.files->openFile(
        std::string(dialogtexts::kOpenSisTitle), std::string(dialogtexts::kOpenSisFilter),
        project.isEmpty() ? std::string() : qt::nativeFolderPath(project));
    if (!path)
        return;
    // The box changes only after a successful read. A cancel passes in silence, a file that gives
    // no UID is reported, and both leave the UID as it was.
    const UidRead read = readUid(*path);
    if (!read.error.empty()) {
        m_dialogs.messages->show(read.error, MessageIcon::Critical,
                                 std::string(dialogtexts::kErrorTitle));
        return;
    }
    txtUID->setText(toQt(read.uid));
}

// The settings are taken once, so that the passphrase question, the remembered vendor and the run
// all go by the same values. A cancelled passphrase stops here, before anything is kept or
// started; an empty one goes on.
void Form1::cmdDoClick() {
    const ProjectSettings s = settings();
    const std::optional<std::string> passphrase = passphraseFor(s);
    if (!passphrase)
        return;
    // Catches a vendor that the box has not yet reported through editingFinished. The generation
    // is tested first because an older project's settings carry no vendor, and the remembered one
    // would be overwritten with nothing.
    if (s.Generation == Generation::Symbian9 && s.Vendor != m_signing.vendor) {
        m_signing.vendor = s.Vendor;
        keepSigning();
    }
    m_run->start(s, *passphrase);
    // A run that does not wait for the builder is over when start() returns, so the host is told
    // here. Otherwise the timer handler does it later.
    if (!m_run->waitingForBuilder())
        m_host->runEnded();
}

// The three controls sit in one widget, so that showGeneration() can hide and disable them
// together. Until a project is chosen the form counts as pre-9 and the row starts hidden.
void Form1::createSigningControls() {
    signRow = new QWidget(this);
    signRow->setObjectName(QStringLiteral("signRow"));
    Label6 = named(new QLabel(QStringLiteral("Vend&or:"), signRow), "Label6", {});
    txtVendor = named(new QLineEdit(toQt(m_signing.vendor), signRow), "txtVendor",
                      QStringLiteral("Vendor"));
    txtVendor->setToolTip(QStringLiteral(
        "The vendor that the phone shows while it installs the package; a Symbian OS 9 "
        "package needs one"));
    Label6->setBuddy(txtVendor);
    cmdCert = named(new QPushButton(QStringLiteral("Certi&ficate..."), signRow), "cmdCert", {});
    cmdCert->setToolTip(QStringLiteral(
        "The certificate that signs the package: the one made for you, or your own"));
    showGeneration(Generation::Pre9);
}

void Form1::showGeneration(Generation generation) {
    // Also read by settings(), so the row on the screen and the values given to a run go by the
    // same generation.
    m_generation = generation;
    // Hidden and disabled, so that neither Tab nor a mnemonic reaches it in a pre-9 project.
    signRow->setVisible(generation == Generation::Symbian9);
    signRow->setEnabled(generation == Generation::Symbian9);
}

// Writes the whole of m_signing, so callers change that first and then call this.
void Form1::keepSigning() {
    std::string error;
    // A choice that cannot be kept costs only its memory at the next start.
    (void)writeRemembered(m_stateFolder, m_signing, error);
}

// An empty string means that no passphrase is needed, nothing means that the user cancelled;
// cmdDoClick() goes on with the first and stops at the second.
std::optional<std::string> Form1::passphraseFor(const ProjectSettings& s) {
    // The tests run from left to right, so the key is looked at only when the project needs
    // signing and a path is set. The made certificate has no path here and never leads to a
    // question.
    if (s.Generation != Generation::Symbian9 || s.KeyPath.empty() || !keyNeedsPassphrase(s.KeyPath))
        return std::string();
    // A function given by the caller takes the place of the password box.
    return m_dialogs.passphrase ? m_dialogs.passphrase(s.KeyPath) : askPassphrase(this, s.KeyPath);
}

void Form1::cmdCertClick() {
    RememberedSigning current = m_signing;
    // The dialog hands the vendor back unchanged and its result replaces m_signing as a whole.
    // Passing the box's present text keeps an unfinished edit from being undone by an older
    // vendor.
    current.vendor = fromQt(txtVendor->text());
    CertificateDialog dialog(current, *m_dialogs.files, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_signing = dialog.choice();
    keepSigning();
}

// Leads the user to the control that can mend a failed check. Both path boxes are read-only, so
// the button beside them is the target. A new value of checks::Box needs a case here, since
// `target` is used without a test after the switch.
void Form1::focusBox(checks::Box box) {
    QWidget* target = nullptr;
    switch (box) {
    case checks::Box::None:
        return;
    case checks::Box::ProjectPath:
        target = cmdBrowse;
        break;
    case checks::Box::DestPath:
        target = cmdDestFol;
        break;
    case checks::Box::Name:
        target = txtName;
        break;
    case checks::Box::Uid:
        target = txtUID;
        break;
    case checks::Box::Version:
        target = txtVer;
        break;
    case checks::Box::Minor:
        target = txtMin;
        break;
    case checks::Box::Vendor:
        target = txtVendor;
        break;
    }
    // Another window may be active at this moment, and the focus would not show until this one is
    // active again.
    activateWindow();
    target->setFocus(Qt::OtherFocusReason);
    // With the text selected, typing replaces the faulty value at once; the path buttons are no
    // line edits and only get the focus.
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->selectAll();
}

void Form1::endProgram() {
    if (m_ending)
        return;
    // Set before anything else, because close() below sends a close event that comes back into
    // this method, and the test above must then end it.
    m_ending = true;
    m_host->markEnding();
    m_host->runEnded();
    // The timer stops before the run is abandoned, so that no further tick is started for it.
    // Quitting comes last, after the windows are closed.
    Timer1->setEnabled(false);
    m_run->abandon();
    m_progress->closeForEnd();
    close();
    m_quit();
}

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    endProgram();
}

void Form1::showEvent(QShowEvent* event) {
    // Only the first showing places the window; when it is shown again later, it stays where the
    // user has moved it and the focus is left alone.
    if (!m_placed) {
        m_placed = true;
        app::centreOnScreen(*this);
        // The first typing goes where typing works: into the name, not into a read-only path
        // box, which keeps its first place in the tab order.
        txtName->setFocus(Qt::OtherFocusReason);
        // A transient of the main window, so that window managers keep it on top of it and
        // out of the task bar; not a child, which would be disabled with the main window.
        m_progress->winId();
        // winId() is called for its effect: it makes the native window, without which
        // windowHandle() would be null for a progress window that has not been shown yet.
        if (m_progress->windowHandle() && windowHandle())
            m_progress->windowHandle()->setTransientParent(windowHandle());
    }
    QWidget::showEvent(event);
}

} // namespace bw
