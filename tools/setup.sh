#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what a fresh Debian 12 machine lacks, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake qt6-base-dev qt6-base-dev-tools libgl-dev
          fonts-liberation2 fonts-dejavu-core poppler-utils)
# The .deb (dpkg-shlibdeps and file find its dependencies) and the checks of the installed files.
packages+=(dpkg-dev file desktop-file-utils appstream)
# The package's own check by Debian's rules, and man to read its manual page.
packages+=(lintian man-db)
# The fuzz targets (fuzz/run.sh) need clang with libFuzzer and the sanitizer runtimes.
packages+=(clang-14 libclang-rt-14-dev)
# For the benchmark in bench/.
packages+=(libbenchmark-dev)
# The naming check of .clang-tidy, which .ci/run runs over build/compile_commands.json.
packages+=(clang-tidy)
# The power-cut test traces a change's calls; the share test runs Samba's server on the loopback
# address of a network namespace of its own and mounts it through FUSE.
packages+=(strace samba smbnetfs fuse3 iproute2 util-linux)
# The print system's own word on a job (libcups2-dev to build with it), and a CUPS scheduler with
# a queue driver that the print test starts on a socket of its own.
packages+=(libcups2-dev cups printer-driver-cups-pdf)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build -j "$(nproc)"
