#!/bin/sh
# Regenerates ocr_engine/models/chinese_model.bin. Run from the repository root
# after building (BUILD defaults to build/test). Deterministic: the same
# packages and the same options give the same bytes.
#   tools/chinese_model/regen.sh [extra generator options...]
# Environment: BUILD (build folder), OUT (output file), EXCLUDE (a font name
# to leave out, e.g. for leave-one-font-out evaluation), THREADS (default 3).
set -eu
BUILD=${BUILD:-build/test}
OUT=${OUT:-ocr_engine/models/chinese_model.bin}
THREADS=${THREADS:-3}
EXCLUDE=${EXCLUDE:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
opencc_dict -i /usr/share/opencc/TSCharacters.ocd2 -o "$work/ts.txt" -f ocd2 -t text
opencc_dict -i /usr/share/opencc/STCharacters.ocd2 -o "$work/st.txt" -f ocd2 -t text
F=/usr/share/fonts
set --  "$@"
for font in \
    "$F/truetype/arphic-gbsn00lp/gbsn00lp.ttf=song-gbsn" \
    "$F/truetype/arphic/uming.ttc:0=ming-uming" \
    "$F/truetype/arphic-bsmi00lp/bsmi00lp.ttf=ming-bsmi" \
    "$F/truetype/arphic/ukai.ttc:0=kai-ukai" \
    "$F/truetype/arphic-bkai00mp/bkai00mp.ttf=kai-bkai" \
    "$F/truetype/wqy/wqy-zenhei.ttc:0=hei-zenhei" \
    "$F/truetype/wqy/wqy-microhei.ttc:0=hei-microhei" \
    "$F/opentype/noto/NotoSansCJK-Regular.ttc:2=hei-notosans" \
    "$F/opentype/noto/NotoSansCJK-Bold.ttc:2=hei-notosans-bold" \
    "$F/opentype/noto/NotoSansCJK-Light.ttc:2=hei-notosans-light" \
    "$F/opentype/noto/NotoSansCJK-Black.ttc:2=hei-notosans-black"; do
  case "$font" in *"=$EXCLUDE") [ -n "$EXCLUDE" ] && continue ;; esac
  set -- "$@" --cjk-font "$font"
done
for font in \
    "$F/truetype/dejavu/DejaVuSans.ttf" "$F/truetype/dejavu/DejaVuSerif.ttf" \
    "$F/truetype/dejavu/DejaVuSans-Bold.ttf" "$F/truetype/liberation2/LiberationSans-Regular.ttf" \
    "$F/truetype/liberation2/LiberationSerif-Regular.ttf" "$F/truetype/liberation2/LiberationMono-Regular.ttf"; do
  set -- "$@" --latin-font "$font"
done
exec "$BUILD/bin/chinese_model_gen" --out "$OUT" --threads "$THREADS" --variants 12 --warp 100 \
  --allocate-by-contest 1 --refine-epochs 6 --refine-rate 0.04 --refine-folds 1 \
  --ts "$work/ts.txt" --st "$work/st.txt" --jieba /usr/lib/python3/dist-packages/jieba/dict.txt \
  --template-font "$F/truetype/dejavu/DejaVuSans.ttf" \
  --template-font2 "$F/truetype/liberation2/LiberationSerif-Regular.ttf" "$@"
