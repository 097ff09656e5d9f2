#!/bin/sh
# Regenerates ocr_engine/models/latin_model.bin. Run from the repository root
# after building latin_model_gen (BUILD defaults to build/dev). Deterministic:
# the same packages and options give the same bytes.
#   tools/latin_model/regen.sh [extra generator options...]
# Environment: BUILD (build folder), OUT (output file), THREADS (default 3),
# REPORT (report file, default standard output).
set -eu
BUILD=${BUILD:-build/dev}
OUT=${OUT:-ocr_engine/models/latin_model.bin}
THREADS=${THREADS:-3}
F=/usr/share/fonts
D=/usr/share/dict
set -- "$@"
# Each face's place in the list seeds its renderings, so the order is part of
# the model: the faces added last stand first. No thin or light weights of
# Roboto: with them two separate bars ("ll") read as the French 'ï' and a
# clean Pagella 'b' fell past the "sure" distance, split into "'o".
for font in \
    opentype/stix-word/STIX-Regular.otf opentype/stix-word/STIX-Bold.otf \
    opentype/stix-word/STIX-Italic.otf truetype/charis/CharisSIL-Regular.ttf \
    truetype/charis/CharisSIL-Bold.ttf truetype/charis/CharisSIL-Italic.ttf \
    truetype/paratype/PTF55F.ttf truetype/paratype/PTF75F.ttf truetype/paratype/PTF56F.ttf \
    truetype/paratype/PTS55F.ttf truetype/paratype/PTS75F.ttf truetype/paratype/PTS56F.ttf \
    truetype/paratype/PTM55F.ttf truetype/crosextra/Carlito-Regular.ttf \
    truetype/crosextra/Carlito-Bold.ttf truetype/crosextra/Carlito-Italic.ttf \
    opentype/roboto/slab/RobotoSlab-Regular.otf opentype/roboto/slab/RobotoSlab-Bold.otf \
    truetype/gnutypewriter/GNUTypewriter.ttf truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf \
    truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf \
    truetype/roboto/unhinted/RobotoTTF/Roboto-Italic.ttf \
    truetype/roboto/unhinted/RobotoCondensed-Light.ttf truetype/cmu/cmuntt.ttf \
    truetype/cmu/cmunit.ttf truetype/cmu/cmuntb.ttf; do
  set -- "$@" --font "$F/$font"
done
for font in \
    truetype/liberation2/LiberationSerif-Regular.ttf truetype/liberation2/LiberationSerif-Bold.ttf \
    truetype/liberation2/LiberationSerif-Italic.ttf truetype/liberation2/LiberationSerif-BoldItalic.ttf \
    truetype/liberation2/LiberationSans-Regular.ttf truetype/liberation2/LiberationSans-Bold.ttf \
    truetype/liberation2/LiberationSans-Italic.ttf truetype/liberation2/LiberationSans-BoldItalic.ttf \
    truetype/liberation2/LiberationMono-Regular.ttf truetype/liberation2/LiberationMono-Bold.ttf \
    truetype/liberation2/LiberationMono-Italic.ttf truetype/liberation2/LiberationMono-BoldItalic.ttf \
    truetype/dejavu/DejaVuSerif.ttf truetype/dejavu/DejaVuSerif-Bold.ttf \
    truetype/dejavu/DejaVuSerif-Italic.ttf truetype/dejavu/DejaVuSans.ttf \
    truetype/dejavu/DejaVuSans-Bold.ttf truetype/dejavu/DejaVuSans-Oblique.ttf \
    truetype/dejavu/DejaVuSansMono.ttf truetype/dejavu/DejaVuSansMono-Bold.ttf \
    truetype/dejavu/DejaVuSansMono-Oblique.ttf \
    truetype/noto/NotoSerif-Regular.ttf truetype/noto/NotoSerif-Bold.ttf truetype/noto/NotoSerif-Italic.ttf \
    truetype/noto/NotoSans-Regular.ttf truetype/noto/NotoSans-Bold.ttf truetype/noto/NotoSans-Italic.ttf \
    opentype/linux-libertine/LinLibertine_R.otf opentype/linux-libertine/LinLibertine_RB.otf \
    opentype/linux-libertine/LinLibertine_RI.otf opentype/linux-libertine/LinBiolinum_R.otf \
    opentype/linux-libertine/LinBiolinum_RB.otf opentype/linux-libertine/LinBiolinum_RI.otf \
    fonts-go/Go-Regular.ttf fonts-go/Go-Bold.ttf fonts-go/Go-Italic.ttf \
    fonts-go/Go-Mono.ttf fonts-go/Go-Mono-Bold.ttf fonts-go/Go-Mono-Italic.ttf \
    truetype/crosextra/Caladea-Regular.ttf truetype/crosextra/Caladea-Bold.ttf \
    truetype/crosextra/Caladea-Italic.ttf truetype/open-sans/OpenSans-Regular.ttf \
    truetype/open-sans/OpenSans-Bold.ttf truetype/open-sans/OpenSans-Italic.ttf \
    truetype/lato/Lato-Regular.ttf truetype/lato/Lato-Bold.ttf truetype/lato/Lato-Italic.ttf \
    truetype/gentium/Gentium-R.ttf truetype/gentium/Gentium-I.ttf; do
  set -- "$@" --font "$F/$font"
done
LM=/usr/share/texmf/fonts/opentype/public/lm
for font in lmroman10-regular lmroman10-bold lmroman10-italic lmsans10-regular lmsans10-bold \
    lmsans10-oblique lmmono10-regular lmmono10-italic lmmonolt10-bold lmmonolt10-regular \
    lmmonolt10-oblique; do
  set -- "$@" --font "$LM/$font.otf"
done
CP="$F/opentype/courier-prime"
set -- "$@" --font "$CP/Courier Prime.otf" --font "$CP/Courier Prime Bold.otf" \
  --font "$CP/Courier Prime Italic.otf"
# Clusters capped at 1.4 times the mean size; every degraded rendering up to
# 33 px per em (of fixed-pitch faces, all) blurred and noised as a scan is; a
# third of the classes shared by error rate: see README.md.
exec "$BUILD/bin/latin_model_gen" --out "$OUT" --threads "$THREADS" --cluster-slack 1.4 \
  --scan-blur 33 --mono-scan-blur 99 --error-share 0.3 \
  --words 103="$D/french" --words 104="$D/ngerman" --words 105="$D/spanish" \
  --words 106="$D/italian" --words 107="$D/swedish" --words 108="$D/danish" \
  --words 109="$D/bokmaal" --words 110="$D/dutch" --words 111="$D/portuguese" \
  ${REPORT:+--report "$REPORT"} "$@"
