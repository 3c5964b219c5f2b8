#pragma once
// The window tests' application set up as the program sets up its own: the title, the Russian
// texts. False when the test's application is not the program's.
#include "platform/widgets/Application.h"

inline bool SetUpAsTheProgram()
{
    auto *app = qobject_cast<TApplication *>(qApp);
    if (!app)
        return false;
    app->SetTitle(QStringLiteral("Listhauler"));
    app->LoadRussianTranslations();
    return true;
}
