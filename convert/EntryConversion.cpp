#include "convert/EntryConversion.h"

#include "convert/ConvertPlan.h"
#include "convert/ConverterPool.h"
#include "core/DisplayText.h"
#include "update/FolderPlan.h"

namespace convert {

EntryConversion PlanEntries(const PlaylistEntries &entries, const ConvertChoice &choice,
                            const std::atomic<bool> *cancel)
{
    EntryConversion conversion;
    conversion.convert.resize(entries.size());
    conversion.made.resize(entries.size());
    if (choice.when == When::Never)
        return conversion;
    QList<QByteArray> present;
    QList<qsizetype> index;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.Present(i)) {
            present.append(entries.Location(i));
            index.append(i);
        }
    }
    const ConvertPlan plan = PlanConversion(present, {}, choice, cancel);
    for (qsizetype k = 0; k < index.size() && k < plan.made.size(); ++k) {
        conversion.convert[index[k]] = plan.made[k].made;
        conversion.made[index[k]] = plan.made[k];
    }
    conversion.converted = plan.converted;
    return conversion;
}

void NameConversions(const EntryConversion &conversion, const ConvertChoice &choice,
                     FolderPlanRequest &request)
{
    if (conversion.converted == 0)
        return;
    request.convert = conversion.convert;
    request.settings = media::SettingsKey(choice.media);
    for (const MadeSource &m : conversion.made)
        request.lengthsMs.append(m.made ? m.durationMs : -1);
}

void UseConversion(const EntryConversion &conversion, const FolderPlan &plan,
                   const PlaylistEntries &entries, const ConvertChoice &choice,
                   CopyOptions &options)
{
    if (conversion.converted == 0)
        return;
    const QList<qsizetype> &listed = plan.Copy().Listed();
    QList<QString> titles;
    options.made.clear();
    for (qsizetype j = 0; j < listed.size(); ++j) {
        const qsizetype i = listed[j];
        MadeSource made = conversion.made.value(i);
        // A converted file kept in the folder (made the same way) is not made again.
        if (j < options.have.size() && !options.have[j].name.isEmpty())
            made.made = false;
        options.made.append(made);
        titles.append(DecodeForDisplay(entries.Title(i).toByteArray()));
    }
    options.maker = std::make_shared<ConverterPool>(choice.media, titles);
}

void ChoiceConversion::Plan(FolderPlanRequest &request)
{
    conversion_ = PlanEntries(request.entries, choice_, request.cancel);
    NameConversions(conversion_, choice_, request);
}

void ChoiceConversion::Apply(const FolderPlan &plan, const PlaylistEntries &entries,
                             CopyOptions &options) const
{
    UseConversion(conversion_, plan, entries, choice_, options);
}

} // namespace convert
