#include <QApplication>

#include "app/form1.h"
#include "app/placement.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Boxwright"));
    QApplication::setWindowIcon(bw::app::applicationIcon());
    // Both windows close when the program ends; the end itself decides when to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    bw::Form1 window;
    window.show();
    return QApplication::exec();
}
