#!/usr/bin/env python3
"""Writes the seed documents of the PDF fuzz target into corpus/pdf:
one page with a filled box and a line of text, and two pages of which the
second is turned and holds a small grey image.
usage: make_pdf_seeds.py FOLDER   (deterministic; rerun to regenerate)"""
import os
import sys


def pdf(objects):
    body = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objects, 1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        body += b"%010d 00000 n \n" % o
    body += b"trailer << /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return body


def stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def main(folder):
    text = b"BT /F1 14 Tf 40 120 Td (Quarterly report) Tj ET 40 40 80 30 re f"
    one = pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 160] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        stream(text),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ])
    image = bytes((x * 16 + y * 4) % 256 for y in range(16) for x in range(16))
    two = pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 80] /Contents 4 0 R >>",
        stream(b"10 10 50 20 re f"),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 90 90] /Rotate 90 /Contents 6 0 R"
        b" /Resources << /XObject << /I1 7 0 R >> >> >>",
        stream(b"q 60 0 0 60 10 10 cm /I1 Do Q"),
        stream(image, b"/Type /XObject /Subtype /Image /Width 16 /Height 16"
               b" /ColorSpace /DeviceGray /BitsPerComponent 8 "),
    ])
    with open(os.path.join(folder, "one_page.pdf"), "wb") as f:
        f.write(one)
    with open(os.path.join(folder, "two_pages.pdf"), "wb") as f:
        f.write(two)


if __name__ == "__main__":
    main(sys.argv[1])
