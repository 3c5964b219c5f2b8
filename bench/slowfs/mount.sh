# Sourced by the benchmark scripts: slowfs_mount BUILD SOURCE-FOLDER MOUNTPOINT DELAY_US mounts
# the slow pass-through file system (root only; returns 1 with a note otherwise), and
# slowfs_unmount MOUNTPOINT takes it away again.
slowfs_mount() {
  local build=$1 src=$2 mnt=$3 delay=$4
  if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/fuse ] || [ ! -x "$build/bench/slowfs/lh_slowfs" ]; then
    echo "note: slow file system skipped (needs root, /dev/fuse and lh_slowfs built with libfuse3)"
    return 1
  fi
  mkdir -p "$mnt"
  "$build/bench/slowfs/lh_slowfs" "$src" "$mnt" "$delay"
}
slowfs_unmount() {
  fusermount3 -u "$1" 2>/dev/null || umount -l "$1" 2>/dev/null || true
}
