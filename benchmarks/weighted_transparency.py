"""Weighted blended transparency beside the sorted draw, on the scene of blended objects while the camera moves.

    python3 benchmarks/weighted_transparency.py [--objects 1000] [--rounds R]

The scene of benchmarks/blended_objects.py (N half transparent squares on a
grid, all "blend", the camera orbiting them) drawn into a 640 x 480 headless
surface by two engines in one context: one whose scene draws its blended
objects "sorted" (back to front every picture), one "weighted" (two passes into
the accumulation and revealage targets, the surface's depth copied first, one
composite). The two take turns (bench_common.interleaved_medians); each figure
is the median time of a picture, ended with glFinish.

It builds what it runs first (build/bench, a Release build of the module),
then prints both figures and their ratio beside its target (at most 2).
"""

from blended_objects import arguments, medians_of

WIDTH, HEIGHT = 640, 480


def main():
    args = arguments(__doc__)
    medians = medians_of({"weighted": ("blend", "weighted"), "sorted": ("blend", "sorted")}, args.objects,
                         args.rounds, WIDTH, HEIGHT)
    weighted, ordered = medians["weighted"] * 1e3, medians["sorted"] * 1e3
    print(f"weighted_transparency: {args.objects} blended squares, {WIDTH}x{HEIGHT}, the camera moving every "
          f"picture; median of {args.rounds} pictures each, taken in turns")
    print(f"  weighted              {weighted:8.3f} ms")
    print(f"  sorted                {ordered:8.3f} ms")
    print(f"  weighted / sorted     {weighted / ordered:8.2f}   target at most 2")


if __name__ == "__main__":
    main()
