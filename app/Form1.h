#pragma once
// The one main window, Form1: a toolbar of five commands at the top, the list of playlist
// entries filling the middle, two counters in the status bar. Its components and their
// properties come from Form1.ui; the handlers below are the five commands.
#include "platform/widgets/ImageList.h"
#include "platform/widgets/OpenDialog.h"
#include "playlist/PlaylistCopy.h"
#include "playlist/PlaylistEntry.h"
#include "ui_Form1.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>

#include <memory>
#include <optional>

class ConversionSettings;

class TForm1 : public QMainWindow, public Ui::Form1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // From Form1.ui (Ui::Form1): M3FileList, ToolsPanel, MToolBar, ButtOpen, Separator_1,
    // ButtCopy, ButtOptions, StatusBar1 with its panels Panel0 to Panel3, Separator_2, ButtExit,
    // ToolButton1, ToolButton2. The two components that are not widgets:
    TImageList ImageList1;
    TOpenDialog OpenDialog1;

    // The Open command after its dialog: reads the playlist and shows it. A file that cannot
    // be read is reported and the window stays as it was. Also used for a dropped file.
    void OpenPlaylist(const QByteArray &fileName);
    // One row per entry in file order, the missing ones counted into panel 3. The rows share
    // the entries; they keep nothing of their own.
    void ShowEntries(const PlaylistEntries &entries);

    // The pending source list, for the tests to look at.
    std::optional<QByteArray> PendingCopyList() const;
    // The options of the next copy, as «Параметры» last set them (kept between runs).
    const PlaylistCopyOptions &CopyOptions() const { return copyOptions_; }

public slots:
    void ButtExitClick();
    void ButtOpenClick();
    void ButtCopyClick();
    void ButtOptionsClick();
    void ToolButton1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void ApplyButtonPictures();
    void AddStatusPanels();
    void PlaceAtScreenCentre();

    // None until an Open reads a playlist; released by every Copy. The entries it comes from:
    // the list itself (each present location and a NUL) is built when a copy takes it.
    std::optional<PlaylistEntries> CopyList;
    // The playlist that CopyList came from, which names a playlist written with the copy.
    QByteArray playlistFile_;
    bool playlistDamaged_ = false; // read only up to a fault: an update removes nothing
    std::unique_ptr<ConversionSettings> conversion_; // to MP3, where the build can
    PlaylistCopyOptions copyOptions_;
    // A command is running. The copy runs the shell's local event loop, and no second
    // command may start (or the window close) inside it.
    bool commandRunning_ = false;
    bool placed_ = false;
};
