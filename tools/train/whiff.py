#!/usr/bin/python3
"""Trains the whiff classifier and writes it as a C++ table.

Input: the tab-separated dump of `lumen-tally whiff-features FILE...` (every
whiff candidate the calculator resolves, with the 66 features it computes).
Each candidate is labelled by the rules in `label()` from what the frames
around it show, the replays are split into a training and a held-out set,
and a gradient-boosted ensemble is fitted on the training set:

  * 100 iterations x 4 classes of regression trees at most two levels deep,
    fitted on the softmax loss's gradient and hessian (Newton leaf values);
  * margins start from the fixed base margins, each leaf is added times 0.1;
  * NaN inputs read as -999 and every split is `x <= threshold` with a
    threshold that is a single-precision value, exactly as the program
    evaluates it.

Outputs:
  lumen-tally/src/stats/calculators/whiff_model_table.cpp  the model table
  lumen-tally/tests/graph/whiff_model_vectors.inc          a few stored
      feature vectors with the probabilities computed here in the program's
      order (the evaluator's test compares them bit for bit)

Usage (from the repository root, after building the lumen-tally tool):
  build/lumen-tally/lumen-tally whiff-features /work/shared/replays/*.replay > /tmp/whiff-candidates.tsv
  tools/train/whiff.py /tmp/whiff-candidates.tsv
"""

import argparse
import math
import os
import sys

import numpy as np

ITERATIONS = 100
CLASSES = 4
LEARNING_RATE = 0.1
BASE_MARGINS = [-2.0279891718995375, -1.5820802342218223, -1.0085935540410635, -1.2102542963235114]
MISSING = -999.0
MAX_BINS = 64
L2 = 1.0              # leaf regularisation
MIN_CHILD_HESSIAN = 1.0
MIN_CHILD_SAMPLES = 10
HELD_OUT_EVERY = 5    # every fifth replay (sorted by name) is held out

# The label rules, in the order they are tried. Times are seconds relative to
# the candidate's anchor (its closest approach); gaps are uu between the
# ball's surface and the car's hitbox.
LABEL_RULES = [
    "class 1 (disrupted attempt): another player touched the ball between 0.35 s before and 0.25 s after "
    "the anchor while the focal player, committed to the ball and about to reach it, never did: no touch of "
    "the focal player between 0.3 s before and 0.6 s after the anchor and the hitbox never reached the ball "
    "(closest gap above 1 uu, at most 350 uu); closing in (gap shrinking by at least 400 uu/s over the last "
    "0.3 s) while facing the ball (cosine at least 0.5); at the last other touch up to 0.1 s after the anchor "
    "the focal gap was at most 250 uu and would have closed within 0.3 s at that rate; and the ball's course "
    "from before that touch would have passed within 220 uu of the car's centre (touching distance)",
    "class 2 (contact): the focal player touched the ball between 0.3 s before and 0.6 s after the anchor, "
    "or the hitbox reached the ball (gap at most 1 uu)",
    "class 0 (clean whiff): a committed approach that missed with no contact: gap shrinking by at least "
    "500 uu/s over the last 0.3 s, facing the ball with a cosine of at least 0.7, closest gap at most 150 uu, "
    "and no other player's touch between 1 s before and 0.6 s after the anchor",
    "class 3 (no attempt): everything else",
]


def label(f):
    focal = f["focal_touch_dt"]
    other = min(f["teammate_touch_dt"], f["opponent_touch_dt"], key=abs)
    gap = f["gap_at_anchor"]
    closing = f["closing_rate_0_3"]
    facing = f["forward_alignment"]

    def ok(value, low):
        return not math.isnan(value) and value >= low

    focal_touched = focal != 9.0
    if -0.35 <= other <= 0.25 and not focal_touched and not math.isnan(gap) and 1.0 < gap <= 350.0:
        if ok(closing, 400.0) and ok(facing, 0.5):
            # How far the focal player still was when the ball was taken, and
            # whether the ball's old course would have met the car.
            gap_at_touch = f["other_touch_focal_gap"]
            if gap_at_touch <= 250.0 and gap_at_touch <= 0.3 * closing and f["cf_min_dist"] <= 220.0:
                return 1
    if focal_touched or (not math.isnan(gap) and gap <= 1.0):
        return 2
    if ok(closing, 500.0) and ok(facing, 0.7) and not math.isnan(gap) and gap <= 150.0 and other == 9.0:
        return 0
    return 3


def read_dump(path):
    with open(path) as stream:
        header = stream.readline().rstrip("\n").split("\t")
        first_feature = header.index("p3") + 1
        names = header[first_feature:]
        if len(names) != 66:
            sys.exit(f"expected 66 features, found {len(names)}")
        replays, rows = [], []
        for line in stream:
            cells = line.rstrip("\n").split("\t")
            replays.append(cells[0])
            rows.append([float(c) for c in cells[first_feature:]])
    return names, replays, np.array(rows, dtype=np.float64)


class Binned:
    """Per feature: single-precision thresholds and every sample's bin, so
    that bin <= b exactly when x <= thresholds[b]."""

    def __init__(self, x):
        self.thresholds = []
        self.bins = np.empty(x.shape, dtype=np.int32)
        for j in range(x.shape[1]):
            column = x[:, j]
            values = np.unique(column.astype(np.float32).astype(np.float64))
            if len(values) > MAX_BINS:
                picks = np.quantile(column, np.linspace(0.0, 1.0, MAX_BINS + 1)[1:-1], method="lower")
                values = np.unique(picks.astype(np.float32).astype(np.float64))
            # A threshold is a float32 value; x <= t must hold for the values
            # rounded down into it, so round each candidate down when needed.
            fixed = []
            for v in values:
                t = np.float64(np.float32(v))
                if t > v:
                    t = np.float64(np.nextafter(np.float32(v), np.float32(-np.inf)))
                fixed.append(float(t))
            thresholds = np.unique(np.array(fixed))
            self.thresholds.append(thresholds)
            self.bins[:, j] = np.searchsorted(thresholds, column, side="left")

    def bin_count(self, j):
        return len(self.thresholds[j]) + 1


def best_split(binned, rows, g, h):
    """The split of the rows with the largest gain: (gain, feature, bin) or None."""
    G, H, n = g[rows].sum(), h[rows].sum(), len(rows)
    parent = G * G / (H + L2)
    best = None
    for j in range(binned.bins.shape[1]):
        count = binned.bin_count(j)
        if count < 2:
            continue
        b = binned.bins[rows, j]
        gh = np.bincount(b, weights=g[rows], minlength=count)
        hh = np.bincount(b, weights=h[rows], minlength=count)
        nh = np.bincount(b, minlength=count)
        gl, hl, nl = np.cumsum(gh)[:-1], np.cumsum(hh)[:-1], np.cumsum(nh)[:-1]
        gr, hr, nr = G - gl, H - hl, n - nl
        valid = (hl >= MIN_CHILD_HESSIAN) & (hr >= MIN_CHILD_HESSIAN) & (nl >= MIN_CHILD_SAMPLES) & (nr >= MIN_CHILD_SAMPLES)
        if not valid.any():
            continue
        gain = gl * gl / (hl + L2) + gr * gr / (hr + L2) - parent
        gain[~valid] = -np.inf
        k = int(np.argmax(gain))
        if gain[k] > 1e-9 and (best is None or gain[k] > best[0]):
            best = (float(gain[k]), j, k)
    return best


def leaf(rows, g, h):
    return float(-g[rows].sum() / (h[rows].sum() + L2))


def fit_tree(binned, g, h):
    """A tree of at most two levels as a node list: dicts with threshold,
    value, feature (None for a leaf), first, second."""
    everything = np.arange(len(g))
    nodes = []

    def make_leaf(rows):
        nodes.append({"threshold": -2.0, "value": leaf(rows, g, h), "feature": None, "first": -1, "second": -1})

    root = best_split(binned, everything, g, h)
    if root is None:
        make_leaf(everything)
        return nodes
    _, j, k = root
    left = everything[binned.bins[:, j] <= k]
    right = everything[binned.bins[:, j] > k]
    nodes.append({"threshold": binned.thresholds[j][k], "value": leaf(everything, g, h), "feature": j, "first": 1, "second": 2})
    nodes.append(None)
    nodes.append(None)
    for slot, rows in ((1, left), (2, right)):
        split = best_split(binned, rows, g, h)
        if split is None:
            nodes[slot] = {"threshold": -2.0, "value": leaf(rows, g, h), "feature": None, "first": -1, "second": -1}
            continue
        _, jj, kk = split
        a = len(nodes)
        nodes[slot] = {"threshold": binned.thresholds[jj][kk], "value": leaf(rows, g, h), "feature": jj, "first": a, "second": a + 1}
        make_leaf(rows[binned.bins[rows, jj] <= kk])
        make_leaf(rows[binned.bins[rows, jj] > kk])
    return nodes


def tree_value(nodes, x):
    i = 0
    while nodes[i]["feature"] is not None:
        i = nodes[i]["first"] if x[nodes[i]["feature"]] <= nodes[i]["threshold"] else nodes[i]["second"]
    return nodes[i]["value"]


def tree_values(nodes, x):
    """The tree over a matrix (NaN already replaced)."""
    out = np.empty(x.shape[0])
    index = np.zeros(x.shape[0], dtype=np.int64)
    for _ in range(3):
        for i, node in enumerate(nodes):
            if node["feature"] is None:
                continue
            here = index == i
            go_first = x[:, node["feature"]] <= node["threshold"]
            index[here & go_first] = node["first"]
            index[here & ~go_first] = node["second"]
    for i, node in enumerate(nodes):
        out[index == i] = node["value"]
    return out


def softmax_rows(m):
    e = np.exp(m - m.max(axis=1, keepdims=True))
    return e / e.sum(axis=1, keepdims=True)


def train(x, y):
    binned = Binned(x)
    onehot = np.eye(CLASSES)[y]
    margins = np.tile(np.array(BASE_MARGINS), (len(y), 1))
    trees = []
    for r in range(ITERATIONS):
        p = softmax_rows(margins)
        round_trees = []
        for k in range(CLASSES):
            g = p[:, k] - onehot[:, k]
            h = np.maximum(p[:, k] * (1.0 - p[:, k]), 1e-16)
            nodes = fit_tree(binned, g, h)
            round_trees.append(nodes)
        for k, nodes in enumerate(round_trees):
            margins[:, k] += LEARNING_RATE * tree_values(nodes, x)
        trees.extend(round_trees)
        if (r + 1) % 20 == 0:
            accuracy = float((np.argmax(margins, axis=1) == y).mean())
            print(f"iteration {r + 1}: training accuracy {accuracy:.4f}", file=sys.stderr)
    return trees


# ---- The program's evaluation, in its order (plain Python floats and the
# C library's exp, as the program uses).

def margins_of(trees, x):
    m = list(BASE_MARGINS)
    for r in range(ITERATIONS):
        for k in range(CLASSES):
            m[k] += LEARNING_RATE * tree_value(trees[4 * r + k], x)
    return m


def probabilities_of(m):
    top = max(m)
    e = [math.exp(v - top) for v in m]
    s = ((e[0] + e[1]) + e[2]) + e[3]
    return [v / s for v in e]


def decide(p):
    order = sorted(range(4), key=lambda k: (-p[k], k))
    fallback = 3 if p[3] > p[2] else 2
    first = order[0]
    if first == 0 and p[0] < 0.5:
        return fallback
    if first == 1 and p[1] < 0.4:
        return fallback
    return first


def predict(trees, x):
    return [decide(probabilities_of(margins_of(trees, row))) for row in x]


def cpp_double(v):
    text = repr(float(v))
    return text if ("." in text or "e" in text or "inf" in text or "nan" in text) else text + ".0"


def write_table(path, trees, names, header_lines):
    out = []
    out.append("// The whiff classifier's trained ensemble. Generated by tools/train/whiff.py: do not edit.\n")
    for line in header_lines:
        out.append(("// " + line).rstrip() + "\n")
    out.append("\n#include \"lumen_tally/stats/calculators/whiff_classifier.hpp\"\n\nnamespace lumen_tally {\n\nnamespace {\n\n")
    out.append("// {threshold, value, feature, first child, second child}; a leaf has feature 0xFFFE.\n")
    out.append("constexpr WhiffTreeNode kNodes[] = {\n")
    offsets = []
    offset = 0
    for t, nodes in enumerate(trees):
        offsets.append((offset, len(nodes)))
        out.append(f"    // tree {t}: iteration {t // 4}, class {t % 4}\n")
        for node in nodes:
            feature = "kWhiffLeaf" if node["feature"] is None else f"{node['feature']}"
            comment = "" if node["feature"] is None else f"  // {names[node['feature']]}"
            out.append(f"    {{{cpp_double(node['threshold'])}, {cpp_double(node['value'])}, {feature}, "
                       f"{node['first']}, {node['second']}}},{comment}\n")
        offset += len(nodes)
    out.append("};\n\n")
    out.append(f"constexpr WhiffTree kTrees[{len(trees)}] = {{\n")
    for start, count in offsets:
        out.append(f"    {{kNodes + {start}, {count}}},\n")
    out.append("};\n\n}  // namespace\n\n")
    out.append("const WhiffModel& builtin_whiff_model() noexcept {\n")
    out.append("  static constexpr WhiffModel kModel{kWhiffBaseMargins, 0.1, kTrees};\n  return kModel;\n}\n\n")
    out.append("}  // namespace lumen_tally\n")
    with open(path, "w") as stream:
        stream.write("".join(out))


def cpp_vector_value(v):
    if math.isnan(v):
        return "kNaN"
    return float(v).hex()


def write_vectors(path, trees, raw_rows, names):
    out = ["// Generated by tools/train/whiff.py with the model table: stored feature vectors\n",
           "// (NaN kept) and the trainer's probabilities for them, in the program's order.\n",
           "// Each entry: {features, probabilities, class}.\n"]
    for row in raw_rows:
        x = [MISSING if math.isnan(v) else v for v in row]
        m = margins_of(trees, x)
        p = probabilities_of(m)
        features = ", ".join(cpp_vector_value(v) for v in row)
        probabilities = ", ".join(float(v).hex() for v in p)
        out.append(f"{{{{{features}}},\n {{{probabilities}}},\n {decide(p)}}},\n")
    with open(path, "w") as stream:
        stream.write("".join(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dump", help="output of lumen-tally whiff-features")
    parser.add_argument("--table", default="lumen-tally/src/stats/calculators/whiff_model_table.cpp")
    parser.add_argument("--vectors", default="lumen-tally/tests/graph/whiff_model_vectors.inc")
    parser.add_argument("--command", default="", help="the dump command, recorded in the table's header")
    args = parser.parse_args()

    names, replays, raw = read_dump(args.dump)
    x = np.where(np.isnan(raw), MISSING, raw)
    feature_rows = [dict(zip(names, row)) for row in raw]
    y = np.array([label(f) for f in feature_rows], dtype=np.int64)

    replay_names = sorted(set(replays))
    held_out = set(replay_names[HELD_OUT_EVERY - 1::HELD_OUT_EVERY])
    is_held = np.array([r in held_out for r in replays])
    train_rows = ~is_held

    print(f"{len(y)} candidates from {len(replay_names)} replays; {int(is_held.sum())} held out "
          f"({len(held_out)} replays)", file=sys.stderr)
    counts = np.bincount(y, minlength=CLASSES)
    train_counts = np.bincount(y[train_rows], minlength=CLASSES)
    held_counts = np.bincount(y[is_held], minlength=CLASSES)
    print(f"class counts: all {counts.tolist()}, training {train_counts.tolist()}, held out {held_counts.tolist()}",
          file=sys.stderr)

    trees = train(x[train_rows], y[train_rows])

    held_x = x[is_held]
    held_y = y[is_held]
    predicted = np.array(predict(trees, held_x), dtype=np.int64)
    accuracy = float((predicted == held_y).mean()) if len(held_y) else float("nan")
    per_class = []
    for k in range(CLASSES):
        rows = held_y == k
        recall = float((predicted[rows] == k).mean()) if rows.any() else float("nan")
        said = predicted == k
        precision = float((held_y[said] == k).mean()) if said.any() else float("nan")
        per_class.append(f"class {k}: recall {recall:.3f}, precision {precision:.3f}")
    events = np.bincount(predicted, minlength=CLASSES)
    print(f"held-out accuracy {accuracy:.4f}; " + "; ".join(per_class), file=sys.stderr)

    node_count = sum(len(t) for t in trees)
    header = [
        "",
        "How it was made:",
        f"  {args.command}" if args.command else "  build/lumen-tally/lumen-tally whiff-features REPLAYS... > candidates.tsv",
        f"  tools/train/whiff.py candidates.tsv",
        f"Replays: {len(replay_names)} ({', '.join(replay_names)});",
        f"  held out of training (every {HELD_OUT_EVERY}th by name): {', '.join(sorted(held_out))}.",
        "Label rules, tried in this order:",
    ]
    for rule in LABEL_RULES:
        words = rule.split()
        line = "  -"
        for word in words:
            if len(line) + 1 + len(word) > 110:
                header.append(line)
                line = "   "
            line += " " + word
        header.append(line)
    header += [
        f"Candidates: {len(y)}; class counts (0 whiff, 1 disrupted, 2 contact, 3 no attempt): all {counts.tolist()},",
        f"  training {train_counts.tolist()}, held out {held_counts.tolist()}.",
        f"Ensemble: {ITERATIONS} iterations x {CLASSES} classes, trees at most two levels deep, learning rate "
        f"{LEARNING_RATE}, Newton leaves (L2 {L2}), {node_count} nodes.",
        f"Held-out accuracy of the decided class: {accuracy:.4f} over {len(held_y)} candidates;",
        "  " + "; ".join(per_class) + ".",
        f"Held-out decided classes: {events.tolist()}.",
    ]
    write_table(args.table, trees, names, header)

    # A few stored vectors: one of each decided class where there is one,
    # from the held-out replays, and a vector of all NaN.
    picks = []
    decided = predicted.tolist()
    held_raw = raw[is_held]
    for k in range(CLASSES):
        for i, c in enumerate(decided):
            if c == k:
                picks.append(held_raw[i])
                break
    picks.append(np.full(66, np.nan))
    write_vectors(args.vectors, trees, picks, names)
    print(f"wrote {args.table} and {args.vectors}", file=sys.stderr)


if __name__ == "__main__":
    main()
