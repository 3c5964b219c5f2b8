/*
 * Shows a DeviceLimits as spin boxes, an alphabet combo and file-system check boxes, and keeps a
 * profile combo in step with them. Choosing a profile puts its limits in through SetLimits. Every
 * edit goes to ValuesChanged, which selects the profile whose limits equal the shown ones, or the
 * last item when none does. The setting_ flag stops the widgets' own signals from reselecting the
 * profile while SetLimits fills them; a single call at the end of SetLimits does it once.
 */
#include "app/DeviceGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSpinBox>

namespace {

// Items are added in the given order, so an item's index is its position in the list.
QComboBox *Choice(QWidget *parent, const char *name, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    return combo;
}

} // namespace

QSpinBox *DeviceGroup::Count(const char *name, int most, const QString &suffix)
{
    auto *spin = new QSpinBox(this);
    spin->setObjectName(QLatin1String(name));
    // 0 is the lowest value and shows the special text, so a limit of 0 means none.
    spin->setRange(0, most);
    spin->setSpecialValueText(QStringLiteral("без ограничения"));
    spin->setSuffix(suffix);
    connect(spin, &QSpinBox::valueChanged, this, &DeviceGroup::ValuesChanged);
    return spin;
}

DeviceGroup::DeviceGroup(const DeviceLimits &limits, QWidget *parent)
    : QGroupBox(QStringLiteral("Устройство"), parent)
{
    setting_ = true; // no reaction to the values until every widget is there
    setObjectName(QStringLiteral("deviceGroup"));
    QStringList profiles;
    for (const DeviceProfile &p : DeviceProfiles())
        profiles << p.name;
    // «Свой» is appended after the profiles, so its index equals the profile count.
    profile_ = Choice(this, "profile", profiles << QStringLiteral("Свой"));
    filesPerFolder_ = Count("filesPerFolder", 100000);
    folders_ = Count("folders", 100000);
    nameLength_ = Count("nameLength", 255, QStringLiteral(" знаков"));
    // Limits and SetLimits use the index as the NameAlphabet value, so these items must keep that
    // enum's order.
    alphabet_ = Choice(this, "alphabet",
                       {QStringLiteral("любые"), QStringLiteral("латиница"),
                        QStringLiteral("только A–Z, 0–9 и _")});
    fat32_ = new QCheckBox(QStringLiteral("FAT32"), this);
    exfat_ = new QCheckBox(QStringLiteral("exFAT"), this);
    ntfs_ = new QCheckBox(QStringLiteral("NTFS"), this);
    fat32_->setObjectName(QStringLiteral("fat32"));
    exfat_->setObjectName(QStringLiteral("exfat"));
    ntfs_->setObjectName(QStringLiteral("ntfs"));

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Профиль:"), profile_);
    form->addRow(QStringLiteral("Файлов в папке:"), filesPerFolder_);
    form->addRow(QStringLiteral("Папок всего:"), folders_);
    form->addRow(QStringLiteral("Длина имени:"), nameLength_);
    form->addRow(QStringLiteral("Буквы в именах:"), alphabet_);
    auto *systems = new QHBoxLayout;
    for (QCheckBox *box : {fat32_, exfat_, ntfs_}) {
        systems->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &DeviceGroup::ValuesChanged);
    }
    form->addRow(QStringLiteral("Файловые системы:"), systems);
    connect(alphabet_, &QComboBox::currentIndexChanged, this, &DeviceGroup::ValuesChanged);
    // activated fires only on the user's choice, not when ValuesChanged sets the index, so
    // selecting a matching profile does not apply it again.
    connect(profile_, &QComboBox::activated, this, &DeviceGroup::ProfileChosen);
    SetLimits(limits);
}

DeviceLimits DeviceGroup::Limits() const
{
    // Starts from held_ so that limits without a widget pass through unchanged.
    DeviceLimits d = held_;
    d.filesPerFolder = filesPerFolder_->value();
    d.folders = folders_->value();
    d.nameLength = nameLength_->value();
    d.alphabet = NameAlphabet(alphabet_->currentIndex());
    d.fileSystems = 0;
    for (const auto &[box, flag] : {std::pair{fat32_, Fat32}, {exfat_, ExFat}, {ntfs_, Ntfs}})
        if (box->isChecked())
            d.fileSystems |= flag;
    if (d.fileSystems == 0)
        d.fileSystems = AnyFileSystem; // none ticked: no limit, rather than a stick no one reads
    return d;
}

void DeviceGroup::SetLimits(const DeviceLimits &d)
{
    setting_ = true;
    held_ = d;
    filesPerFolder_->setValue(d.filesPerFolder);
    folders_->setValue(d.folders);
    nameLength_->setValue(d.nameLength);
    alphabet_->setCurrentIndex(int(d.alphabet));
    fat32_->setChecked(d.fileSystems & Fat32);
    exfat_->setChecked(d.fileSystems & ExFat);
    ntfs_->setChecked(d.fileSystems & Ntfs);
    setting_ = false;
    // The widgets' signals returned early while setting_ was on, so this one call picks the
    // profile; for example, limits equal to the second profile's select index 1.
    ValuesChanged();
}

void DeviceGroup::ProfileChosen(int index)
{
    // «Свой» sits at the index equal to the count, which is out of range, so choosing it keeps the
    // current values.
    if (index >= 0 && index < DeviceProfiles().size())
        SetLimits(DeviceProfiles()[index].limits);
}

void DeviceGroup::ValuesChanged()
{
    if (setting_)
        return;
    const DeviceLimits now = Limits();
    int match = int(DeviceProfiles().size()); // «Свой»
    // Each profile is compared with Limits(), which includes held_ and turns an empty file-system
    // set into AnyFileSystem. If two profiles match, the later index wins.
    for (int i = 0; i < DeviceProfiles().size(); ++i)
        if (DeviceProfiles()[i].limits == now)
            match = i;
    profile_->setCurrentIndex(match);
}
