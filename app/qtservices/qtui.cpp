// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qtservices/qtui.h"

#include "app/qtservices/qtext.h"
#include "app/qtservices/windowplace.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <algorithm>

namespace bw::qt {

namespace {

// Placed over its owner once its size is known, before it is on the screen.
class OwnedMessageBox final : public QMessageBox {
public:
    OwnedMessageBox(Icon icon, const QString& title, const QString& text, QWidget* owner)
        : QMessageBox(icon, title, text, QMessageBox::Ok), m_owner(owner) {}

protected:
    void showEvent(QShowEvent* event) override {
        // The base class goes first because it settles the size of the box, and placeOver centres
        // by that size.
        QMessageBox::showEvent(event);
        if (m_owner)
            placeOver(*this, *m_owner);
    }

private:
    // Becomes null when the owner is destroyed, so showEvent tests it and otherwise leaves the box
    // where Qt puts it.
    QPointer<QWidget> m_owner;
};

} // namespace

void QtEventPump::pause() {
    // User input and timer ticks are handled inside this call, so the caller's state may have
    // changed when it returns: a run has to look at isEnding() again after each pause.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtMessageBoxes::show(const std::string& text, MessageIcon icon, const std::string& title) {
    // The texts join their lines with CR LF; Qt breaks lines at LF alone.
    QString shown = toQt(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const auto qtIcon =
        icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Information;
    OwnedMessageBox box(qtIcon, toQt(title), shown, m_owner);
    // Without this Qt guesses the format, and a text that looks like markup would lose its tags
    // instead of showing them.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::string QtInputBox::ask(const std::string& prompt, const std::string& title,
                            const std::string& prefilled) {
    QInputDialog dialog(m_owner);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(toQt(title));
    dialog.setLabelText(toQt(prompt));
    dialog.setTextValue(toQt(prefilled));
    // Wide enough for the default popup text, which is a long line.
    const QFontMetrics fm = dialog.fontMetrics();
    // With an average character of 7 pixels, a text 500 pixels wide asks for 500 + 56 = 556. One
    // of 900 asks for 956 and is cut to the upper limit of 770. A short text gets the width of the
    // dialog's own size hint.
    const int wanted = fm.horizontalAdvance(toQt(prefilled)) + 8 * fm.averageCharWidth();
    dialog.resize(std::clamp(wanted, dialog.sizeHint().width(), 110 * fm.averageCharWidth()),
                  dialog.sizeHint().height());
    // Cancel and OK on an emptied field both return an empty string, so the caller cannot tell
    // them apart.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return fromQt(dialog.textValue());
}

std::string nativeFolderPath(const QString& path) {
    if (path.isEmpty())
        return {};
    QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
    const bool isRoot = QDir(path).isRoot();
    // A root keeps its separator: "C:\" without it would mean the current folder of that drive.
    // The size test leaves at least one character in every case.
    while (!isRoot && native.size() > 1 && native.endsWith(QDir::separator()))
        native.chop(1);
    return fromQt(native);
}

namespace {

// The folder itself when it exists, else the nearest folder above it that does, else home.
QDir openingFolder(const std::string& startFolder) {
    if (startFolder.empty())
        return QDir::home();
    QString path = QDir::cleanPath(QDir::fromNativeSeparators(toQt(startFolder)));
    // Climbs one level at a time: for "/home/a/b/c" where only "/home/a" exists, it tries c, then
    // b, and stops at a. A root is its own parent, so a drive that is not there ends the loop at
    // the home folder instead of running for ever.
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return QDir::home();
        path = parent;
    }
    return QDir(path);
}

// The system's own dialog where it has one, over the owner's window, or over the modal dialog
// open above it (the certificate dialog), which the system's dialog then disables: Qt knows
// nothing of the system's dialog and would let the user work on in that one.
platform::DialogResult systemDialog(QWidget* owner, platform::OpenDialog request) {
    QWidget* over = QApplication::activeModalWidget();
    if (over == nullptr && owner != nullptr) {
        over = owner->window();
    }
    request.owner = over ? static_cast<std::uintptr_t>(over->winId()) : 0;
    return platform::runOpenDialog(request);
}

} // namespace

std::vector<platform::DialogFilter> nameFilters(const std::string& filter) {
    std::vector<platform::DialogFilter> filters;
    for (const QString& entry : toQt(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QString name = entry.trimmed();
        // "All files (*)": the patterns within the last brackets; "*.sis": the name itself.
        QString patterns = name;
        const qsizetype open = name.lastIndexOf(u'(');
        if (open >= 0 && name.endsWith(u')')) {
            patterns = name.mid(open + 1, name.size() - open - 2);
        }
        const QStringList each = patterns.split(u' ', Qt::SkipEmptyParts);
        if (!each.isEmpty()) {
            filters.push_back({fromQt(name), fromQt(each.join(u';'))});
        }
    }
    return filters;
}

std::optional<std::string> QtFolderPicker::pickFolder(const std::string& startFolder) {
    const QDir opening = openingFolder(startFolder);
    platform::OpenDialog request;
    request.folders = true;
    request.startFolder = fromQt(QDir::toNativeSeparators(opening.absolutePath()));
    const platform::DialogResult system = systemDialog(m_owner, request);
    if (system.end == platform::DialogEnd::Chosen) {
        return nativeFolderPath(toQt(system.path));
    }
    if (system.end == platform::DialogEnd::Cancelled) {
        return std::nullopt;
    }
    QFileDialog dialog(m_owner);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(opening);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return nativeFolderPath(dialog.selectedFiles().constFirst());
}

std::optional<std::string> QtFilePicker::openFile(const std::string& title,
                                                  const std::string& filter,
                                                  const std::string& startFolder) {
    const QString start =
        startFolder.empty() ? QString() : openingFolder(startFolder).absolutePath();
    platform::OpenDialog request;
    request.title = title;
    request.filters = nameFilters(filter);
    request.startFolder = fromQt(QDir::toNativeSeparators(start));
    const platform::DialogResult system = systemDialog(m_owner, request);
    if (system.end == platform::DialogEnd::Chosen) {
        return system.path;
    }
    if (system.end == platform::DialogEnd::Cancelled) {
        return std::nullopt;
    }
    const QString chosen = QFileDialog::getOpenFileName(m_owner, toQt(title), start, toQt(filter));
    if (chosen.isEmpty())
        return std::nullopt;
    return fromQt(QDir::toNativeSeparators(chosen));
}

QtTimer::QtTimer(int intervalMs) {
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(intervalMs);
    // The handler is looked up at each timeout, so setHandler may come before or after setEnabled,
    // and a tick without a handler does nothing. The connection ends with m_timer, a member, so
    // the captured pointer does not outlive this object.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_handler)
            m_handler();
    });
}

void QtTimer::setEnabled(bool enabled) {
    // Enabling a timer that already runs starts its interval afresh: the next tick comes a full
    // interval after this call.
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

bool QtTimer::isEnabled() const {
    return m_timer.isActive();
}

void QtTimer::setHandler(std::function<void()> handler) {
    m_handler = std::move(handler);
}

} // namespace bw::qt
