// Start-up: the application object, its title, the one window Form1, the message loop. What
// escapes start-up is shown by the application's exception display; the program returns 0.
#include "app/Form1.h"
#include "platform/widgets/Application.h"

int main(int argc, char **argv)
{
    TApplication Application(argc, argv);
    try {
        Application.LoadRussianTranslations();
        Application.SetTitle(QStringLiteral("Listhauler"));
        TForm1 Form1;
        Form1.show();
        Application.exec();
    } catch (const std::exception &e) {
        TApplication::ShowException(e);
    } catch (...) {
        TApplication::ShowUnknownException();
    }
    return 0;
}
