#pragma once
// How far a copy has come, counted in the time each part costs: the audio of converted files at
// the rate the converter reaches, every byte written (copied files and converted ones alike) at
// the rate the device takes it. Both rates are measured as the copy goes (the converter's over
// the time it took to its last audio, the device's over the writer's own time), so that a copy
// of a few large FLAC files does not sit at 0 % while they convert, and a copy of plain files
// counts bytes as it always did. Pure arithmetic.
#include <QtGlobal>

class WorkEstimate {
public:
    struct Figures {
        qint64 done = 0, total = 0; // in microseconds of estimated work; only the ratio matters
        qint64 remainingMs = -1;    // -1 while nothing is done yet
    };

    // Every byte the copy writes, and the audio of the converted files.
    void SetTotals(qint64 bytes, qint64 audioMs);
    // The writer spent `ms` writing `bytes` of any file (the waits for the converter not counted).
    void NoteWrite(qint64 bytes, qint64 ms);
    // `makingMs`: from the converter's start to its last audio, 0 when there is none.
    Figures At(qint64 bytesDone, qint64 audioMsDone, qint64 elapsedMs, qint64 makingMs) const;

private:
    double MicrosPerByte() const;
    double MicrosPerAudioMs(qint64 audioMsDone, qint64 makingMs) const;

    qint64 bytesTotal_ = 0, audioTotal_ = 0;
    qint64 writtenBytes_ = 0, writeMs_ = 0;
};
