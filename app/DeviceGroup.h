#pragma once
// «Устройство» in «Параметры»: what the device that plays the copy reads, as its manual states
// it, started from a named profile and changed value by value. A limit of 0 is none.
#include "core/DeviceLimits.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QSpinBox;

// profile (the profiles' names, then «Свой» while the values match none), filesPerFolder,
// folders, nameLength, alphabet, fat32, exfat, ntfs (the widgets' object names). The limits the
// copy does not apply yet are carried as the profile or SetLimits gave them.
class DeviceGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DeviceGroup(const DeviceLimits &limits, QWidget *parent = nullptr);
    DeviceLimits Limits() const;
    void SetLimits(const DeviceLimits &limits);

private:
    void ProfileChosen(int index);
    void ValuesChanged();
    QSpinBox *Count(const char *name, int most, const QString &suffix = {});

    QComboBox *profile_;
    QSpinBox *filesPerFolder_, *folders_, *nameLength_;
    QComboBox *alphabet_;
    DeviceLimits held_; // the values of the limits that have no widget
    QCheckBox *fat32_, *exfat_, *ntfs_;
    bool setting_ = false;
};
