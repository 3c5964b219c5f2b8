#pragma once
// The one main window, Form1: a toolbar of four commands at the top, the list of playlist
// entries filling the middle, two counters in the status bar. Its components and their
// properties come from Form1.ui; the handlers below are the four commands.
#include "platform/widgets/ImageList.h"
#include "platform/widgets/OpenDialog.h"
#include "playlist/PlaylistEntry.h"
#include "ui_Form1.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>

#include <optional>

class TForm1 : public QMainWindow, public Ui::Form1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    // From Form1.ui (Ui::Form1): M3FileList, ToolsPanel, MToolBar, ButtOpen, Separator_1,
    // ButtCopy, StatusBar1 with its panels Panel0 to Panel3, Separator_2, ButtExit,
    // ToolButton1, ToolButton2. The two components that are not widgets:
    TImageList ImageList1;
    TOpenDialog OpenDialog1;

    // The pending source list, for the tests and the benchmark to look at.
    const std::optional<QByteArray> &PendingCopyList() const { return CopyList; }

public slots:
    void ButtExitClick();
    void ButtOpenClick();
    void ButtCopyClick();
    void ToolButton1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ApplyButtonPictures();
    void AddStatusPanels();
    void PlaceAtScreenCentre();

    // None until an Open reads a playlist; released by every Copy.
    std::optional<QByteArray> CopyList;
    bool placed_ = false;
};
