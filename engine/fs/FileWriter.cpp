#include "engine/fs/FileWriter.h"

#include "core/ErrorText.h"

QString WriteOutcome::Text() const
{
    if (!message.isEmpty())
        return message;
    return reason.isEmpty() ? FileErrorText(what, file, err) : FileErrorText(what, file, reason);
}
