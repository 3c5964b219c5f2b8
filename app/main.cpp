#include "app/Form1.h"
#include "platform/widgets/Application.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral("Listhauler"));
    TForm1 Form1;
    Form1.show();
    app.exec();
    return 0;
}
