#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the fixtures need.
# Idempotent: only missing packages are installed. Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # fixtures and reference tools
  dosfstools mtools e2fsprogs ntfs-3g genisoimage xorriso udftools zip procmail
  fdisk sleuthkit xxd tzdata p7zip-full hdparm testdisk fatcat makefs sox foremost scalpel
  jfsutils
  libreoffice-writer-nogui
  libreoffice-calc-nogui sqlite3 python3-olefile zlib1g-dev
  libarchive-tools unzip
  # RAR members through libarchive; unar and lsar as the peers of the RAR reader
  libarchive-dev
  jlha-utils lhasa unalz unar bzip2
  pigz arj
  # archive recognisers: compress and cabinet writers
  ncompress gcab
  antiword wv fonts-urw-base35
  # rich text peer
  unrtf
  gifsicle netpbm libjpeg-turbo-progs libjpeg62-turbo-dev libtiff-tools libimage-exiftool-perl file
  # camera raw peers
  dcraw libraw-bin
  libreoffice-impress-nogui pngcheck python3-xlwt python3-xlrd gnumeric unixodbc unixodbc-dev odbcinst libsqliteodbc sqlite3 libgsf-bin libolecf-utils catdoc libwmf-bin
  # zip-based documents
  python3-docx python3-xlsxwriter zip
  # windows
  qt6-base-dev qt6-qpa-plugins fonts-ipafont-gothic imagemagick adwaita-icon-theme
  # printed pages rendered back to pixels
  poppler-utils
  # names outside code page 932 drawn: Hangul and simplified Chinese, emoji
  fonts-wqy-microhei fonts-symbola
  # mail decoding tests
  libpython3.11-testsuite mpack sharutils macutils uudeview nkf uchardet pst-utils pff-tools undbx
  # browser cache index files: the peers of the index reader
  libmsiecf-utils pasco
  # dBASE tables and GDBM files for the recogniser tests
  python3-dbf gdbmtool
  # DXF drawings for the drawing recognisers
  python3-ezdxf
  # an independent converter of SQL Server value encodings
  freetds-dev
  # sound, video and music files for the media recognisers
  espeak-ng lame ffmpeg vorbis-tools python3-mido fluid-soundfont-gm
  # HTML document model: real pages, the text-order peer, the substituted fonts
  debian-reference-en debian-reference-ja python3.11-doc w3m fonts-liberation2 libxml2-utils
  # WinINet subset of the HTML renderer
  libcurl4-openssl-dev
  # preview: the imaging kit's PNG and TIFF, the MPEG module, MPEG writers for its tests
  libpng-dev libtiff-dev libavformat-dev libavcodec-dev libswscale-dev mjpegtools
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
