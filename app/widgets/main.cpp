// The program: the window over the flasher, the board library from the program folder.
#include "app/Flasher.h"
#include "app/widgets/Dialogs.h"
#include "app/widgets/Form1.h"
#include "app/widgets/QtFlasherUi.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    zelno::Dialogs dialogs;
    zelno::QtFlasherUi ui(dialogs);
    zelno::SteadyClock clock;
    zelno::Flasher flasher(ui, clock);
    flasher.programFolder = QCoreApplication::applicationDirPath();
    flasher.io.setFolder(flasher.programFolder);
    flasher.io.load(flasher.programFolder);

    zelno::Form1 window(flasher, ui);   // runs Form_Load: start-up follows 50 ms after the show
    window.show();
    return app.exec();
}
