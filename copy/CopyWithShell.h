#pragma once
// The copy step of the window: one request to the shell's file operation that copies every
// file of the finished source list into the folder `To`, flat, and returns its result.
#include "playlist/PlaylistCopy.h"

class FolderPlan;
struct CopyOptions;

#include <QByteArray>

// From: path NUL path NUL ... NUL NUL (the copy list with its final NUL appended).
// To: the destination folder. Returns the file operation's result unchanged (0 = success).
int CopyWithShell(QByteArray From, QByteArray To);

// The same request with what the copy options add: with numbering, one destination path per
// source (FOF_MULTIDESTFILES); with a playlist, the file the shell makes after the others from
// the names actually used. With neither, exactly the request above. `playlist` is made from
// the same read as From, so its present entries are From's paths in order.
int CopyWithShell(QByteArray From, QByteArray To, const PlaylistCopy &playlist);

// The request of a plan made for the folder To: its sources (which for an update include a
// missing entry whose copy is kept), its names and playlist as above, and the folder's record
// with what the update adds.
// `update` is the plan's options, with what a conversion adds.
int CopyWithShell(QByteArray To, const FolderPlan &plan, const CopyOptions &update);
