#!/usr/bin/env python3
"""Pixel-by-pixel reference of the smoothing modes, written straight from the
arithmetic of the filters in plain Python (32-bit rounding through struct),
to check the images that `smooth` writes.

    reference.py INPUT OUTPUT MODE [PARAMETERS...]
      mode 1: threshold       mode 2: sigma
      mode 3: k box sigma     mode 4: iw jw

Exits 0 when every pixel of OUTPUT equals the reference bit for bit.
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def read_fits(name):
    """Primary image of a FITS file as (nx, ny, list of 32-bit values, cards)."""
    data = open(name, "rb").read()
    cards, pos = {}, 0
    while True:
        block = data[pos:pos + 2880]
        pos += 2880
        done = False
        for k in range(36):
            card = block[80 * k:80 * k + 80].decode("ascii")
            key = card[:8].strip()
            if key == "END":
                done = True
                break
            if card[8:10] == "= ":
                cards[key] = card[10:].split("/")[0].strip()
        if done:
            break
    bitpix, nx, ny = int(cards["BITPIX"]), int(cards["NAXIS1"]), int(cards["NAXIS2"])
    bscale, bzero = float(cards.get("BSCALE", 1)), float(cards.get("BZERO", 0))
    fmt = {8: "B", 16: "h", 32: "i", -32: "f", -64: "d"}[bitpix]
    size = abs(bitpix) // 8
    raw = struct.unpack(">%d%s" % (nx * ny, fmt), data[pos:pos + nx * ny * size])
    return nx, ny, [f32(v * bscale + bzero) for v in raw], cards


class Image:
    def __init__(self, nx, ny, values):
        self.nx, self.ny, self.v = nx, ny, list(values)

    def get(self, i, j):
        return self.v[(i - 1) + (j - 1) * self.nx]

    def set(self, i, j, x):
        self.v[(i - 1) + (j - 1) * self.nx] = x


def padded(img, marv):
    pw = img.nx + 8
    p = [marv] * (pw * (img.ny + 8))
    for j in range(1, img.ny + 1):
        for i in range(1, img.nx + 1):
            p[(j + 3) * pw + i + 3] = img.get(i, j)
    return lambda i, j: p[(j - 1) * pw + (i - 1)]


def strj1(a, fk, ncycle):
    """Clipped mean and error code of a list of values."""
    n = len(a)
    s = sum(a)
    q = sum(x * x for x in a)
    mean = f32(s / n)
    var = (q - s * s / n) / (n - 1)
    sigma = f32(math.sqrt(var)) if var >= 0 else float("nan")
    for _ in range(ncycle):
        s = q = 0.0
        r = 0
        for x in a:
            if abs(x - mean) <= fk * sigma:
                s += x
                q += x * x
            else:
                r += 1
        m = n - r
        if m <= 1:
            return mean, 10000
        mean = f32(s / m)
        sigma = f32(math.sqrt(abs((q - s * s / m) / (m - 1))))
    return mean, 0


def margin_value(img, capacity, fallback=True):
    """The margin value and code; the image's plain mean where none is found.
    NaNs are left out of the frame sample and of the mean."""
    nx, ny = img.nx, img.ny
    if nx <= 10 or ny <= 10:
        return (mean_of(img) if fallback else None), 1000
    # Rows 1-10, the side strips of rows 11 to ny-10, rows ny-9 to ny: bands
    # and strips that overlap are gathered twice.
    sample = [img.get(i, j) for j in range(1, 11) for i in range(1, nx + 1)]
    for j in range(11, ny - 9):
        sample += [img.get(i, j) for i in list(range(1, 11)) + list(range(nx - 9, nx + 1))]
    sample += [img.get(i, j) for j in range(ny - 9, ny + 1) for i in range(1, nx + 1)]
    sample = [v for v in sample if math.isfinite(v)]
    code = 0
    if len(sample) > capacity:
        sample, code = sample[:capacity], 1
    mean, err = strj1(sample, 2.0, 5)
    if err >= 1000:
        return (mean_of(img) if fallback else None), 1100
    return mean, code


def mean_of(img):
    numbers = [v for v in img.v if math.isfinite(v)]
    return f32(sum(numbers) / len(numbers)) if numbers else 0.0


def pattern(sigma):
    s2 = f32(sigma * sigma)
    c = f32(1.0 / f32(s2 + s2))
    w = {}
    for dy in range(-4, 5):
        for dx in range(-4, 5):
            r2 = float(dx * dx + dy * dy)
            arg = 0.0 if r2 == 0 else f32(-c * r2)
            e = f32(math.exp(arg))
            w[dx, dy] = int(f32(f32(5.0 * e) + 0.5))
    hw = 4
    for d in range(1, 5):
        if w[d, 0] == 0:
            hw = d - 1
            break
    return w, hw, sum(w.values())


def weighted(pad, i, j, w, half):
    """Weighted sum over the square of half width `half`; a zero weight takes
    no part (an undefined or infinite pixel outside the beam is not read)."""
    s = 0.0
    for dy in range(-half, half + 1):
        for dx in range(-half, half + 1):
            if w[dx, dy] != 0:
                s = f32(s + w[dx, dy] * pad(i + 4 + dx, j + 4 + dy))
    return s


def fltr2d(img, marv, w, hw, wsum):
    pad = padded(img, marv)
    out = Image(img.nx, img.ny, img.v)
    for j in range(1, img.ny + 1):
        for i in range(1, img.nx + 1):
            out.set(i, j, f32(weighted(pad, i, j, w, hw) / wsum))
    return out


def gaussv(img, marv, thresh):
    beams = [None] + [pattern(0.5 * k) for k in range(1, 5)]
    ident = {(dx, dy): 0 for dx in range(-4, 5) for dy in range(-4, 5)}
    ident[0, 0] = 5
    beams[0] = (ident, 0, 5)
    pad = padded(img, marv)
    out = Image(img.nx, img.ny, img.v)
    for j in range(1, img.ny + 1):
        for i in range(1, img.nx + 1):
            chosen = 0
            for k in (4, 3, 2, 1):
                f = 0.0
                for dy in range(-4, 5):
                    for dx in range(-4, 5):
                        if beams[k][0][dx, dy] >= 1:
                            f = f32(f + pad(i + 4 + dx, j + 4 + dy))
                if thresh > f:
                    chosen = k
                    break
            w, _, wsum = beams[chosen]
            out.set(i, j, f32(weighted(pad, i, j, w, 4) / wsum))
    return out


def median(img, marv, iw, jw):
    pad = padded(img, marv)
    out = Image(img.nx, img.ny, img.v)
    for j in range(1, img.ny + 1):
        for i in range(1, img.nx + 1):
            win = sorted(pad(i + 4 + dx, j + 4 + dy) for dx in range(-iw, iw + 1) for dy in range(-jw, jw + 1))
            out.set(i, j, win[len(win) // 2])
    return out


def reduction(img, k, box, sigma):
    nx, ny = img.nx, img.ny
    nxr, nyr = nx // k, ny // k
    kk = f32(float(k * k))
    red = Image(nxr, nyr, [0.0] * (nxr * nyr))
    for j in range(1, nyr * k + 1):
        for i in range(1, nxr * k + 1):
            I, J = (i - 1) // k + 1, (j - 1) // k + 1
            red.set(I, J, f32(red.get(I, J) + f32(img.get(i, j) / kk)))
    if box > 0:
        marv, _ = margin_value(red, nx * ny)
        red = median(red, marv, box, box)
    exp = Image(nx, ny, [0.0] * (nx * ny))
    for j in range(1, ny + 1):
        for i in range(1, nx + 1):
            I, J = (i - 1) // k + 1, (j - 1) // k + 1
            if I <= nxr and J <= nyr:
                exp.set(i, j, red.get(I, J))
            x = f32(f32(f32(i - 0.5) / k) + 0.5)
            y = f32(f32(f32(j - 0.5) / k) + 0.5)
            I0, J0 = int(x), int(y)
            if 1 <= I0 <= nxr - 1 and 1 <= J0 <= nyr - 1:
                fx, fy = f32(x - I0), f32(y - J0)
                z00, z10 = red.get(I0, J0), red.get(I0 + 1, J0)
                z01, z11 = red.get(I0, J0 + 1), red.get(I0 + 1, J0 + 1)
                lower = f32(z00 + f32(f32(z10 - z00) * fx))
                upper = f32(z01 + f32(f32(z11 - z01) * fx))
                exp.set(i, j, f32(lower + f32(f32(upper - lower) * fy)))
    w, hw, wsum = pattern(sigma)
    marv, _ = margin_value(exp, (nx + 8) * (ny + 8))
    return fltr2d(exp, marv, w, hw, wsum)


def main():
    inp, outp, mode = sys.argv[1], sys.argv[2], int(sys.argv[3])
    par = [float(x) for x in sys.argv[4:]]
    nx, ny, values, _ = read_fits(inp)
    img = Image(nx, ny, values)
    marv, _ = margin_value(img, (nx + 8) * (ny + 8))
    if mode == 1:
        want = gaussv(img, marv, f32(par[0]))
    elif mode == 2:
        s = min(max(f32(par[0]), f32(0.4)), 2.0)
        w, hw, wsum = pattern(s)
        want = fltr2d(img, marv, w, hw, wsum)
    elif mode == 3:
        want = reduction(img, int(par[0]), int(par[1]), f32(par[2]))
    else:
        want = median(img, marv, int(par[0]), int(par[1]))
    onx, ony, got, _ = read_fits(outp)
    if (onx, ony) != (nx, ny):
        print("size %d x %d, want %d x %d" % (onx, ony, nx, ny))
        return 1
    bad = 0
    for k, (a, b) in enumerate(zip(want.v, got)):
        if struct.pack("f", a) != struct.pack("f", b) and not (math.isnan(a) and math.isnan(b)):
            if bad < 10:
                print("pixel (%d, %d): want %.9g, got %.9g" % (k % nx + 1, k // nx + 1, a, b))
            bad += 1
    if bad:
        print("%d of %d pixels differ" % (bad, nx * ny))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
