#!/usr/bin/python3
"""Trains the two parameter sets of the threat network and writes them as C++.

Input: the training data that `lumen-tally threat-features OUT FILE...` writes
(OUT.f32: 232-value team views; OUT.tsv: frames, touches, goals).

    tools/train/threat.py OUT [--epochs-value N] [--epochs-xg N] [--seed S]

Labels:
  threat value  a frame with views is labelled 1 for a team when that team
                scores within the next 10.0 s of play: its goal ends the
                frame's live stretch and comes at most 10.0 s after the frame.
  pre-contact   a touch with a pre-contact view (0.1-0.2 s before it) is
                labelled 1 when the toucher's team scores before the other
                team touches the ball and before play stops (the goal ends
                the touch's live stretch).

Every fourth 2 v 2 replay (by dump order: 3, 7, 11, ...) is held out; the
report gives log-loss and calibration on it against the base rate of the
training frames. Training uses the architecture of the C++ network exactly
(f32, shared player encoder, mirror-augmented inputs); `input_mean` and
`input_scale` are fitted on the training inputs; the calibration constants and
output biases stay the fixed ones.

Writes
  lumen-tally/src/stats/calculators/expected_goals_weights_threat_value.cpp
  lumen-tally/src/stats/calculators/expected_goals_weights_pre_contact.cpp
  lumen-tally/tests/graph/expected_goals_reference_views.inc
Run by hand (not in CI): /usr/bin/python3 tools/train/threat.py /tmp/threat
"""

import argparse
import math
import os
import sys

import numpy as np
import torch

torch.set_num_threads(2)

VIEW = 232
INPUTS = 228
HORIZON_SECONDS = 10.0
GOAL_STRETCH_SLACK = 1.5  # a goal ends the stretch whose last live frame is this close

MODELS = {
    "threat_value": dict(name="THREAT_VALUE_MODEL", a=0.9363719, b=-0.0751923, output_b=0.028942123),
    "pre_contact": dict(name="PRE_CONTACT_XG_MODEL", a=0.94069797, b=-0.095658116, output_b=0.020998817),
}

MIRRORED = [8, 11, 14, 40, 43, 46, 154, 157, 160, 163, 166, 177, 180, 183, 194, 197, 200, 211, 214, 217]


def input_map():
    m = []
    m += list(range(222, 230))
    m += list(range(115, 131))
    m += list(range(132, 148))
    m += list(range(183, 199))
    m += list(range(200, 216))
    m += list(range(0, 40))
    m += [230]
    m += list(range(40, 80))
    m += [231]
    m += list(range(216, 222))
    for block in (80, 97, 148, 165):
        m += list(range(block + 1, block + 17)) + [block]
    assert len(m) == INPUTS
    return np.array(m)


INPUT_MAP = input_map()
SIGNS = np.ones(INPUTS, dtype=np.float32)
SIGNS[MIRRORED] = -1.0


class ThreatNet(torch.nn.Module):
    def __init__(self, output_b):
        super().__init__()
        self.register_buffer("mean", torch.zeros(INPUTS))
        self.register_buffer("scale", torch.ones(INPUTS))
        self.e1 = torch.nn.Linear(23, 32)
        self.e2 = torch.nn.Linear(32, 16)
        self.t1 = torch.nn.Linear(224, 64)
        self.t2 = torch.nn.Linear(64, 32)
        self.out_w = torch.nn.Parameter(torch.randn(32) * 0.1)
        self.register_buffer("out_b", torch.tensor(output_b, dtype=torch.float32))

    def logit(self, x):
        n = (x - self.mean) / self.scale
        ball = n[:, 154:160]
        codes = []
        for e in range(4):
            start = 160 + 17 * e
            u = torch.cat([n[:, start:start + 17], ball], dim=1)
            codes.append(torch.tanh(self.e2(torch.tanh(self.e1(u)))))
        trunk = torch.cat([n[:, :160], (codes[0] + codes[1]) * 0.5, (codes[0] - codes[1]).abs(),
                           (codes[2] + codes[3]) * 0.5, (codes[2] - codes[3]).abs()], dim=1)
        a2 = torch.tanh(self.t2(torch.tanh(self.t1(trunk))))
        return self.out_b + a2 @ self.out_w

    def forward(self, x):
        return torch.sigmoid(self.logit(x))

    def calibrated(self, x, a, b):
        c = (self.forward(x) + self.forward(x * torch.from_numpy(SIGNS))) * 0.5
        c = c.clamp(1e-7, 0.9999999)
        return torch.sigmoid(a * torch.log(c / (1 - c)) + b)

    def flat_parameters(self):
        parts = [self.mean, self.scale, self.e1.weight, self.e1.bias, self.e2.weight, self.e2.bias,
                 self.t1.weight, self.t1.bias, self.t2.weight, self.t2.bias, self.out_w, self.out_b.reshape(1)]
        flat = torch.cat([p.detach().reshape(-1) for p in parts]).numpy().astype(np.float32)
        assert flat.size == 18265, flat.size
        return flat


def read_dump(prefix):
    views = np.fromfile(prefix + ".f32", dtype="<f4").reshape(-1, VIEW)
    replays = {}
    with open(prefix + ".tsv") as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            kind, r = p[0], int(p[1])
            rep = replays.setdefault(r, dict(path="", frames=[], stops=[], touches=[], goals=[]))
            if kind == "R":
                rep["path"] = p[2]
            elif kind == "F":
                rep["frames"].append((float(p[3]), int(p[4]), int(p[5])))
            elif kind == "N":
                rep["stops"].append(float(p[3]))
            elif kind == "T":
                rep["touches"].append((float(p[3]), int(p[4]), int(p[5])))
            elif kind == "G":
                rep["goals"].append((float(p[2]), int(p[3])))
    return views, {r: v for r, v in replays.items() if v["frames"]}


def stretches(rep):
    """Live stretches as (start, end) times: runs of frames with views."""
    times = [t for t, _, _ in rep["frames"]]
    stops = sorted(rep["stops"])
    out = []
    j = 0
    start = prev = None
    for t in times:
        had_stop = False
        while j < len(stops) and stops[j] <= t:
            if prev is not None and stops[j] > prev:
                had_stop = True
            j += 1
        if start is None or had_stop or t < prev:
            if start is not None:
                out.append((start, prev))
            start = t
        prev = t
    if start is not None:
        out.append((start, prev))
    return out


def stretch_of(spans, t):
    best = None
    for i, (s, _) in enumerate(spans):
        if s <= t:
            best = i
    return best


def goal_stretches(spans, goals):
    """(stretch index, time, team) of every goal that ends a stretch."""
    out = []
    for g, team in goals:
        for i, (_, e) in enumerate(spans):
            if abs(g - e) <= GOAL_STRETCH_SLACK or spans[i][0] <= g <= e:
                out.append((i, g, team))
                break
    return out


def value_examples(views, rep):
    spans = stretches(rep)
    goals = goal_stretches(spans, rep["goals"])
    rows, labels = [], []
    for t, row0, row1 in rep["frames"]:
        i = stretch_of(spans, t)
        for team, row in ((0, row0), (1, row1)):
            y = any(gi == i and team == gt and 0.0 <= g - t <= HORIZON_SECONDS for gi, g, gt in goals)
            rows.append(row)
            labels.append(1.0 if y else 0.0)
    return rows, labels


def xg_examples(views, rep):
    spans = stretches(rep)
    goals = goal_stretches(spans, rep["goals"])
    touches = sorted(rep["touches"])
    rows, labels = [], []
    for t, team, row in touches:
        if row < 0:
            continue
        i = stretch_of(spans, t)
        y = False
        for gi, g, gt in goals:
            if gi != i or gt != team or g < t:
                continue
            answered = any(ot != team and t < tt <= g for tt, ot, _ in touches)
            y = not answered
        rows.append(row)
        labels.append(1.0 if y else 0.0)
    return rows, labels


def model_inputs(views, rows):
    return views[np.asarray(rows, dtype=np.int64)][:, INPUT_MAP].astype(np.float32)


def log_loss(p, y):
    p = np.clip(p, 1e-7, 1 - 1e-7)
    return float(-np.mean(y * np.log(p) + (1 - y) * np.log(1 - p)))


def train(kind, x_train, y_train, x_test, y_test, epochs, seed):
    cfg = MODELS[kind]
    torch.manual_seed(seed)
    net = ThreatNet(cfg["output_b"])
    both = np.concatenate([x_train, x_train * SIGNS])
    mean = both.mean(axis=0)
    scale = both.std(axis=0)
    # The two players of a team share their normalisation, so that swapping
    # them leaves the network's output unchanged.
    for first, second in ((160, 177), (194, 211)):
        for k in range(17):
            pooled = np.concatenate([both[:, first + k], both[:, second + k]])
            mean[first + k] = mean[second + k] = pooled.mean()
            scale[first + k] = scale[second + k] = pooled.std()
    scale[scale < 1e-6] = 1.0
    net.mean.copy_(torch.from_numpy(mean.astype(np.float32)))
    net.scale.copy_(torch.from_numpy(scale.astype(np.float32)))
    xt = torch.from_numpy(np.concatenate([x_train, x_train * SIGNS]))
    yt = torch.from_numpy(np.concatenate([y_train, y_train]).astype(np.float32))
    opt = torch.optim.Adam(net.parameters(), lr=5e-4, weight_decay=1e-3)
    loss_fn = torch.nn.BCEWithLogitsLoss()
    batch = 512
    for epoch in range(epochs):
        perm = torch.randperm(xt.shape[0])
        total = 0.0
        for k in range(0, xt.shape[0], batch):
            idx = perm[k:k + batch]
            opt.zero_grad()
            loss = loss_fn(net.logit(xt[idx]), yt[idx])
            loss.backward()
            opt.step()
            total += float(loss) * idx.numel()
        print(f"{kind} epoch {epoch + 1}/{epochs}: training loss {total / xt.shape[0]:.4f}", flush=True)
    net.eval()
    report(kind, net, x_train, y_train, x_test, y_test)
    return net


def report(kind, net, x_train, y_train, x_test, y_test):
    cfg = MODELS[kind]
    base = float(np.mean(y_train))
    with torch.no_grad():
        p = net.calibrated(torch.from_numpy(x_test), cfg["a"], cfg["b"]).numpy()
    print(f"{kind}: training examples {len(y_train)} (positive {int(y_train.sum())}), held out {len(y_test)} "
          f"(positive {int(y_test.sum())})")
    print(f"{kind}: held-out log-loss {log_loss(p, y_test):.4f}; base rate {base:.4f} gives {log_loss(np.full_like(p, base), y_test):.4f}")
    edges = np.quantile(p, np.linspace(0, 1, 11))
    print(f"{kind}: calibration on held-out replays (deciles of the prediction): mean predicted / observed rate / n")
    for lo, hi in zip(edges[:-1], edges[1:]):
        sel = (p >= lo) & (p <= hi)
        if sel.any():
            print(f"    [{lo:.4f}, {hi:.4f}]  {p[sel].mean():.4f} / {y_test[sel].mean():.4f} / {int(sel.sum())}")


def hex_float(v):
    v = float(np.float32(v))
    if v == 0.0:
        return "-0.0f" if math.copysign(1.0, v) < 0 else "0.0f"
    return v.hex() + "f"


def write_weights(path, kind, net, how):
    cfg = MODELS[kind]
    flat = net.flat_parameters()
    lines = []
    for k in range(0, flat.size, 6):
        lines.append("    " + ", ".join(hex_float(v) for v in flat[k:k + 6]) + ",")
    text = f"""// Generated by tools/train/threat.py: do not edit by hand.
// The trained parameters of {cfg['name']} ({how}).
// Hexadecimal float literals: each value is the trained f32 bit for bit.
// Order: input_mean, input_scale, entity_w1, entity_b1, entity_w2, entity_b2,
// trunk_w1, trunk_b1, trunk_w2, trunk_b2, output_w, output_b.

#include "lumen_tally/stats/calculators/expected_goals_model.hpp"

namespace lumen_tally {{

namespace {{

constexpr float kParameters[kThreatParameterCount] = {{
{chr(10).join(lines)}
}};

}}  // namespace

constexpr ThreatModel {cfg['name']} = threat_model_from_parameters(kParameters, {cfg['a']!r}f, {cfg['b']!r}f);

}}  // namespace lumen_tally
"""
    with open(path, "w") as f:
        f.write(text)


def write_reference(path, samples):
    out = ["// Generated by tools/train/threat.py: held-out team views and the trainer's calibrated",
           "// probabilities for them (f32, mirror-averaged). Included by the model test.", ""]
    for kind, views, probs in samples:
        name = "Value" if kind == "threat_value" else "PreContact"
        out.append(f"constexpr float kReference{name}Views[][{VIEW}] = {{")
        for v in views:
            out.append("    {" + ", ".join(hex_float(x) for x in v) + "},")
        out.append("};")
        out.append(f"constexpr float kReference{name}Probabilities[] = {{" + ", ".join(hex_float(p) for p in probs) + "};")
        out.append("")
    with open(path, "w") as f:
        f.write("\n".join(out))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dump")
    ap.add_argument("--epochs-value", type=int, default=6)
    ap.add_argument("--epochs-xg", type=int, default=40)
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    args = ap.parse_args()
    views, replays = read_dump(args.dump)
    order = sorted(replays)
    held = {r for i, r in enumerate(order) if i % 4 == 3}
    print(f"2 v 2 replays with views: {len(order)}; held out: {[os.path.basename(replays[r]['path']) for r in sorted(held)]}")
    samples = []
    nets = {}
    for kind, make, epochs in (("threat_value", value_examples, args.epochs_value),
                               ("pre_contact", xg_examples, args.epochs_xg)):
        parts = {True: ([], []), False: ([], [])}
        for r in order:
            rows, labels = make(views, replays[r])
            parts[r in held][0].extend(rows)
            parts[r in held][1].extend(labels)
        x_train = model_inputs(views, parts[False][0])
        y_train = np.asarray(parts[False][1], dtype=np.float32)
        x_test = model_inputs(views, parts[True][0])
        y_test = np.asarray(parts[True][1], dtype=np.float32)
        net = train(kind, x_train, y_train, x_test, y_test, epochs, args.seed)
        nets[kind] = net
        how = (f"trained on {len(y_train)} examples of {len(order) - len(held)} replays, {epochs} epochs, seed {args.seed}; "
               + ("label: the team scores within 10.0 s of play" if kind == "threat_value"
                  else "label: the toucher's team scores before the other team touches or play stops"))
        write_weights(os.path.join(args.root, "lumen-tally/src/stats/calculators",
                                   f"expected_goals_weights_{kind}.cpp"), kind, net, how)
        pick = np.linspace(0, len(parts[True][0]) - 1, 4).astype(int)
        ref_views = views[np.asarray(parts[True][0], dtype=np.int64)[pick]]
        cfg = MODELS[kind]
        with torch.no_grad():
            probs = net.calibrated(torch.from_numpy(ref_views[:, INPUT_MAP].astype(np.float32)), cfg["a"], cfg["b"]).numpy()
        samples.append((kind, ref_views, probs))
    write_reference(os.path.join(args.root, "lumen-tally/tests/graph/expected_goals_reference_views.inc"), samples)


if __name__ == "__main__":
    sys.exit(main())
