// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"
#include "app/form1.h"
#include "app/placement.h"
#include "app/qtservices/systemfont.h"
#include "platform/console.h"
#include "platform/system.h"

#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <sstream>

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::ostringstream info;
    if (const std::optional<int> answered = bw::app::answerInfoOption(args, info)) {
        // On Windows the wizard is a GUI program: its answer needs the starting console.
        bw::platform::attachParentConsole();
        std::cout << info.str() << std::flush;
        return *answered;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Boxwright"));
    QGuiApplication::setDesktopFileName(QStringLiteral("boxwright"));
    QApplication::setWindowIcon(bw::app::applicationIcon());
    bw::qt::useSystemMessageFont();
    // Both windows close when the program ends; the end itself decides when to quit.
    QApplication::setQuitOnLastWindowClosed(false);

    // Every generated file goes below the program's folder: without it, a build would write
    // into the bin folder of the file system's root.
    const std::string programFolder = bw::platform::programFolder();
    if (programFolder.empty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Error"),
                              QStringLiteral("The folder of the program cannot be found."));
        return 1;
    }
    bw::Form1 window(programFolder);
    window.show();
    return QApplication::exec();
}
