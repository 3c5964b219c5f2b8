// Start-up: the application object, its title, the one window Form1, the message loop. What
// escapes start-up is shown by the application's exception display; the program returns 0.
// `listhauler PLAYLIST` reads the playlist once the window is up.
#include "app/Form1.h"
#include "app/StartArguments.h"
#include "app/StartLook.h"
#include "platform/widgets/Application.h"

int main(int argc, char **argv)
{
    // --help and --version need no window, nor a display to show one on.
    if (const StartArguments early = ParseStartArguments(argc, argv);
        early.request == StartArguments::Help || early.request == StartArguments::Version)
        return AnswerOnConsole(early);

    TApplication Application(argc, argv); // takes Qt's own options out of argv
    const StartArguments arguments = ParseStartArguments(argc, argv);
    if (arguments.request != StartArguments::Window)
        return AnswerOnConsole(arguments);
    try {
        Application.LoadRussianTranslations();
        Application.SetTitle(QStringLiteral("Listhauler"));
        UseSystemLook(Application);
        TForm1 Form1;
        ShowWindow(Form1, arguments);
        Application.exec();
    } catch (const std::exception &e) {
        TApplication::ShowException(e);
    } catch (...) {
        TApplication::ShowUnknownException();
    }
    return 0;
}
