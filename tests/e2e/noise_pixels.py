#!/usr/bin/env python3
"""Pixel text for fitsmake: 64 x 64 values of N(100, 5), with a 3 x 3 block of
undefined pixels (x 41-43, y 31-33) and five lone ones."""
import random

rng = random.Random(25)
nan = {(x, y) for x in range(41, 44) for y in range(31, 34)}
nan |= {(8, 6), (51, 13), (21, 45), (59, 59), (4, 21)}
with open("noise.txt", "w") as out:
    for y in range(1, 65):
        out.write(" ".join("nan" if (x, y) in nan else f"{rng.gauss(100, 5):.4f}"
                           for x in range(1, 65)) + "\n")
