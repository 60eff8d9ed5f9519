#!/usr/bin/python3
"""Trains the two parameter sets of the threat network, scores them by
cross-validation over whole replays, and writes them as C++.

Input: what `lumen-tally threat-features OUT FILE...` writes (OUT.f32: team
views; OUT.tsv: frames, touches with the program's own xG, the game's shots,
goals). Usage, from the repository root after building the lumen-tally tool:

    build/lumen-tally/lumen-tally threat-features /tmp/threat /work/shared/replays/*.replay \\
        /work/shared/replays/labelled/*.replay
    /usr/bin/python3 tools/train/threat.py /tmp/threat            cross-validate, then
                                               train on every replay and write
    /usr/bin/python3 tools/train/threat.py /tmp/threat --cv        the cross-validated
                                               figures only (to choose settings)
    /usr/bin/python3 tools/train/threat.py /tmp/threat --evaluate  score the program's own
                                               xG (the dump's) on every replay of the dump,
                                               by team size

Labels:
  threat value  a frame with views is labelled 1 for a team when that team
                scores within the next 10.0 s of play: its goal ends the
                frame's live stretch and comes at most 10.0 s after the frame.
  xG            a touch is labelled 1 when the toucher's team scores before
                the other team touches the ball and before play stops (the
                goal ends the touch's live stretch): the team "scored next".

The pre-contact parameter set (xG) is a regularised logistic model in the
network's shape (see "The pre-contact model" below), fitted on the shots the
game itself counts in the training replays: the shooter's last touch at most
SHOT_TOUCH_SECONDS before the count rose is the shot, its view 0.1-0.2 s
before the contact the input, the xG label the target. So xG is the chance
that a shot from the situation before the touch goes in; a touch that makes
no shot reads as the chance such a shot would have had. (Trained on every
touch instead, a model learns how rarely a touch scores and cannot tell,
before the contact, which touches are shots: on the shots its xG is then far
too low and ranks them worse.)

The figures: the xG of each shot is scored against whether the shooter's
team scored next, as log-loss, Brier score and AUC, beside a constant equal
to the rate of the training shots (the base rate), a constant 0.5
(guessing), and the team's threat value just after the touch (which sees
where the touch sent the ball; xG by design does not). A second line scores
the same xG against the looser reading "the shooter's team scored the goal
that ended that live stretch", however much later. Shots whose touch has no
pre-contact view have no xG and are counted apart.

The figures come from k-fold cross-validation by whole replay, never by
frame: the replays, ordered by team size (the larger team of their views:
1 v 1 to 4 v 4) and then by file name, are dealt into k folds in turn; each
fold is scored by networks trained on the other folds, so every shot is
scored exactly once by networks that never saw its replay, and the base rate
it is set against is that of those networks' training shots. Settings
(SETTINGS below) are chosen by these figures alone. The shipped tables are
then trained on every replay with the same settings. Replays of other game
modes (their ball says which) are left out altogether.

Training uses the C++ network exactly (f32, the shared player encoder pooled
over each team's used slots, mirror averaging, the fixed output bias and
calibration constants, through which the loss is taken); `input_mean` and
`input_scale` are fitted on the training frames and their mirror images.

Writes
  lumen-tally/src/stats/calculators/expected_goals_weights_threat_value.cpp
  lumen-tally/src/stats/calculators/expected_goals_weights_pre_contact.cpp
  lumen-tally/tests/graph/expected_goals_reference_views.inc
(the weights' header says how, when and on which replays they were made, and
gives the cross-validated figures). Run by hand, never by the build.
"""

import argparse
import copy
import datetime
import hashlib
import math
import os
import sys
import textwrap

import numpy as np
import torch

torch.set_num_threads(2)

# The view layout of lumen-tally/include/lumen_tally/stats/calculators/threat_features.hpp.
FEATURES = 20
SLOTS = 4
BALL = 72
BALL_COUNT = 6
TEAM_SIZES = 78
GLOBALS = 162
TEAMMATES = 162
OPPONENTS = TEAMMATES + SLOTS * FEATURES
VIEW = OPPONENTS + SLOTS * FEATURES
CODE = 16

HORIZON_SECONDS = 10.0
GOAL_STRETCH_SLACK = 1.5  # a goal ends the stretch whose last live frame is this close
SHOT_TOUCH_SECONDS = 3.0  # how far back from a shot count its touch may lie
HELD_OUT_EVERY, HELD_OUT_FIRST = 4, 1
# Balls of other game modes (hoops, dropshot, snow day, heatseeker, gridiron,
# cube ball, training): their goals and shots are not those of the soccer
# game the model is made for, so their replays are neither trained on nor
# scored.
OTHER_MODE_BALLS = {"Ball_BasketBall", "Ball_Breakout", "Ball_Puck", "Ball_God", "Ball_Football", "CubeBall",
                    "Ball_Training"}
VALUE_FRAME_STEP = 3  # every third frame with views trains the value model

MODELS = {
    "threat_value": dict(name="THREAT_VALUE_MODEL", a=0.9363719, b=-0.0751923, output_b=0.028942123),
    "pre_contact": dict(name="PRE_CONTACT_XG_MODEL", a=0.94069797, b=-0.095658116, output_b=0.020998817),
}

# The value network's settings, chosen with --cv (see the module's doc); the
# pre-contact model's are XG_SETTINGS, chosen inside each training set.
SETTINGS = {
    "threat_value": dict(epochs=6, lr=5e-4, weight_decay=1e-3, batch=512),
}


def mirror_signs():
    s = np.ones(VIEW, dtype=np.float32)
    s[[8, 11, 14, 40, 43, 46]] = -1.0
    s[[BALL, BALL + 3]] = -1.0
    for slot in range(2 * SLOTS):
        for i in (1, 4, 7):
            s[TEAMMATES + slot * FEATURES + i] = -1.0
    return s


SIGNS = mirror_signs()


class ThreatNet(torch.nn.Module):
    def __init__(self, output_b):
        super().__init__()
        self.register_buffer("mean", torch.zeros(VIEW))
        self.register_buffer("scale", torch.ones(VIEW))
        self.e1 = torch.nn.Linear(FEATURES + BALL_COUNT, 32)
        self.e2 = torch.nn.Linear(32, CODE)
        self.t1 = torch.nn.Linear(GLOBALS + 4 * CODE, 64)
        self.t2 = torch.nn.Linear(64, 32)
        self.out_w = torch.nn.Parameter(torch.randn(32) * 0.1)
        self.register_buffer("out_b", torch.tensor(output_b, dtype=torch.float32))

    def logit(self, x):
        n = (x - self.mean) / self.scale
        ball = n[:, BALL:BALL + BALL_COUNT]
        pooled = []
        for first, size in ((TEAMMATES, TEAM_SIZES), (OPPONENTS, TEAM_SIZES + 1)):
            used = torch.round(x[:, size] * SLOTS).clamp(0, SLOTS)
            slots = n[:, first:first + SLOTS * FEATURES].reshape(-1, SLOTS, FEATURES)
            u = torch.cat([slots, ball.unsqueeze(1).expand(-1, SLOTS, BALL_COUNT)], dim=2)
            codes = torch.tanh(self.e2(torch.tanh(self.e1(u))))
            mask = torch.arange(SLOTS).unsqueeze(0) < used.unsqueeze(1)
            total = (codes * mask.unsqueeze(2)).sum(dim=1)
            pooled.append(total / used.clamp(min=1).unsqueeze(1))
            largest = codes.masked_fill(~mask.unsqueeze(2), -2.0).max(dim=1).values
            pooled.append(torch.where(used.unsqueeze(1) > 0, largest, torch.zeros_like(largest)))
        trunk = torch.cat([n[:, :GLOBALS]] + pooled, dim=1)
        a2 = torch.tanh(self.t2(torch.tanh(self.t1(trunk))))
        return self.out_b + a2 @ self.out_w

    def calibrated_logit(self, x, a, b):
        signs = torch.from_numpy(SIGNS)
        c = (torch.sigmoid(self.logit(x)) + torch.sigmoid(self.logit(x * signs))) * 0.5
        c = c.clamp(1e-7, 0.9999999)
        return a * torch.log(c / (1 - c)) + b

    def calibrated(self, x, a, b):
        return torch.sigmoid(self.calibrated_logit(x, a, b))

    def flat_parameters(self):
        parts = [self.mean, self.scale, self.e1.weight, self.e1.bias, self.e2.weight, self.e2.bias,
                 self.t1.weight, self.t1.bias, self.t2.weight, self.t2.bias, self.out_w, self.out_b.reshape(1)]
        flat = torch.cat([p.detach().reshape(-1) for p in parts]).numpy().astype(np.float32)
        assert flat.size == 18677, flat.size
        return flat


# ---- The dump

def read_dump(prefix, scores_only=False):
    replays = {}
    view_size = None
    with open(prefix + ".tsv") as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            kind = p[0]
            if kind == "V":
                view_size = int(p[1])
                continue
            r = int(p[1])
            rep = replays.setdefault(r, dict(path="", frames=[], touches=[], shots=[], goals=[], players=[]))
            if kind == "R":
                rep["path"] = p[2]
                rep["balls"] = [b for b in p[3].split(",") if b] if len(p) > 3 else []
            elif kind == "P":
                rep["players"].append(int(p[3]))
            elif kind == "F":
                rep["frames"].append((float(p[3]), int(p[4]), int(p[5])))
            elif kind == "N":
                rep["frames"].append((float(p[3]), -1, -1))
            elif kind == "T":
                rep["touches"].append(dict(time=float(p[3]), team=int(p[4]), row=int(p[5]), player=int(p[6]),
                                           xg=float(p[7]), before=float(p[8]), after=float(p[9])))
            elif kind == "S":
                shot = dict(frame=int(p[2]), time=float(p[3]), team=int(p[4]), player=int(p[5]))
                # A counter that rises by more than one in a frame is one shot
                # at most: a player takes one shot at a time.
                if not any(o["frame"] == shot["frame"] and o["player"] == shot["player"] for o in rep["shots"][-8:]):
                    rep["shots"].append(shot)
            elif kind == "G":
                rep["goals"].append((float(p[2]), int(p[3])))
    for rep in replays.values():
        finish_replay(rep)
    if view_size != VIEW:
        if not scores_only:
            sys.exit(f"{prefix}.tsv holds views of {view_size} values; this trainer reads {VIEW}")
        # Views of another layout: only the program's own scores are read, and
        # a team's size is the number of its players, at most four.
        for rep in replays.values():
            rep["team_size"] = min(SLOTS, max([rep["players"].count(0), rep["players"].count(1)]))
        return None, {r: v for r, v in replays.items() if v["team_size"] > 0}
    views = np.memmap(prefix + ".f32", dtype="<f4", mode="r").reshape(-1, VIEW)
    for rep in replays.values():
        # The most common larger team of its views.
        sizes = [max(int(round(views[r0, TEAM_SIZES] * SLOTS)), int(round(views[r0, TEAM_SIZES + 1] * SLOTS)))
                 for _, r0, _ in rep["frames"][::50] if r0 >= 0]
        rep["team_size"] = max(set(sizes), key=sizes.count) if sizes else 0
    return views, {r: v for r, v in replays.items() if v["team_size"] > 0}


def finish_replay(rep):
    """Adds what is derived from a replay's facts: its file name, its live
    stretches and the goals that end them."""
    rep["name"] = os.path.basename(rep["path"])
    rep["spans"] = stretches(rep)
    rep["goal_spans"] = goal_stretches(rep["spans"], rep["goals"])
    return rep


def other_mode(rep):
    return any(b in OTHER_MODE_BALLS for b in rep.get("balls", []))


def stretches(rep):
    """Live stretches as (start, end) times: runs of frames with views."""
    out = []
    start = prev = None
    for t, row0, _ in rep["frames"]:
        if start is not None and (row0 < 0 or t < prev):
            out.append((start, prev))
            start = None
        if row0 < 0:
            continue
        if start is None:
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
    """{stretch index: (time, team)} of every goal that ends a stretch."""
    out = {}
    for g, team in goals:
        for i in range(len(spans) - 1, -1, -1):
            s, e = spans[i]
            if s <= g <= e + GOAL_STRETCH_SLACK:
                out.setdefault(i, (g, team))
                break
    return out


def stretch_goal(rep, t):
    """(time, team) of the goal that ends the live stretch of time t, or None."""
    return rep["goal_spans"].get(stretch_of(rep["spans"], t))


# ---- Examples

def value_examples(rep):
    rows, labels = [], []
    for k, (t, row0, row1) in enumerate(rep["frames"]):
        if row0 < 0 or k % VALUE_FRAME_STEP:
            continue
        goal = stretch_goal(rep, t)
        for team, row in ((0, row0), (1, row1)):
            y = goal is not None and goal[1] == team and 0.0 <= goal[0] - t <= HORIZON_SECONDS
            rows.append(row)
            labels.append(1.0 if y else 0.0)
    return rows, labels


def xg_label(rep, touch):
    goal = stretch_goal(rep, touch["time"])
    if goal is None or goal[1] != touch["team"] or goal[0] < touch["time"]:
        return 0.0
    answered = any(o["team"] != touch["team"] and touch["time"] < o["time"] <= goal[0] for o in rep["touches"])
    return 0.0 if answered else 1.0


def shot_touches(rep):
    """(touch, scored next, stretch ended by the team's goal) per game shot, the
    touch being the shooter's last one before the count rose (None when there
    is none)."""
    out = []
    for shot in rep["shots"]:
        mine = [t for t in rep["touches"] if t["player"] == shot["player"] and t["team"] == shot["team"]
                and shot["time"] - SHOT_TOUCH_SECONDS <= t["time"] <= shot["time"]]
        if not mine:
            out.append((None, None, None))
            continue
        touch = max(mine, key=lambda t: t["time"])
        goal = stretch_goal(rep, touch["time"])
        later = goal is not None and goal[1] == shot["team"] and goal[0] >= touch["time"]
        out.append((touch, xg_label(rep, touch), 1.0 if later else 0.0))
    return out


def xg_examples(rep):
    rows, labels = [], []
    for touch, y, _ in shot_touches(rep):
        if touch is not None and touch["row"] >= 0:
            rows.append(touch["row"])
            labels.append(y)
    return rows, labels


def goal_touches(rep):
    """The scoring team's last touch before each goal that ends a stretch."""
    out = []
    for g, team in rep["goal_spans"].values():
        mine = [t for t in rep["touches"] if t["team"] == team and t["time"] <= g and stretch_goal(rep, t["time"]) == (g, team)]
        if mine:
            out.append(max(mine, key=lambda t: t["time"]))
    return out


# ---- Scores

def log_loss(p, y):
    p = np.clip(p, 1e-7, 1 - 1e-7)
    return float(-np.mean(y * np.log(p) + (1 - y) * np.log(1 - p)))


def brier(p, y):
    return float(np.mean((p - y) ** 2))


def auc(p, y):
    """Probability that a positive outranks a negative (ties count half)."""
    pos, neg = p[y == 1], p[y == 0]
    if len(pos) == 0 or len(neg) == 0:
        return float("nan")
    order = np.argsort(np.concatenate([pos, neg]), kind="mergesort")
    values = np.concatenate([pos, neg])[order]
    ranks = np.empty(len(values))
    i = 0
    while i < len(values):
        j = i
        while j + 1 < len(values) and values[j + 1] == values[i]:
            j += 1
        ranks[i:j + 1] = (i + j) / 2 + 1
        i = j + 1
    pos_ranks = ranks[np.argsort(order)][:len(pos)]
    return float((pos_ranks.sum() - len(pos) * (len(pos) + 1) / 2) / (len(pos) * len(neg)))


def score_line(name, p, y):
    return f"{name:<28} log-loss {log_loss(p, y):.3f}  Brier {brier(p, y):.3f}  AUC {auc(p, y):.3f}"


def scored_shots(reps, xg_of, base_rates):
    """One record per shot the game counts in `reps`: its xG (xg_of(rep, touch),
    nan when the touch has no pre-contact view; None when the shooter has no
    touch before it), both labels, the threat value after the touch, the two
    base rates it is set against and the replay's team size."""
    out = []
    for rep in reps:
        for touch, y, later in shot_touches(rep):
            out.append(dict(replay=rep["name"], size=rep["team_size"], xg=None if touch is None else xg_of(rep, touch),
                            y=y, later=later, after=None if touch is None else touch["after"],
                            base=base_rates[0], base_later=base_rates[1]))
    return out


def shot_report(shots, title, goal_xg=()):
    """Lines scoring the xG of `shots` (records of scored_shots) against
    whether the shooter's team scored next, beside the base rate each shot
    was given, guessing and the threat value after the touch."""
    unmatched = sum(1 for s in shots if s["xg"] is None)
    unevaluated = sum(1 for s in shots if s["xg"] is not None and math.isnan(s["xg"]))
    used = [s for s in shots if s["xg"] is not None and not math.isnan(s["xg"])]
    xs, vs, ys, ls, bs, bls = (np.asarray([s[k] for s in used], dtype=np.float64)
                               for k in ("xg", "after", "y", "later", "base", "base_later"))
    replays = len({s["replay"] for s in shots})
    lines = [f"{title}: {replays} replays, {len(shots)} shots counted by the game: "
             f"{len(ys)} with xG ({int(ys.sum()) if len(ys) else 0} scored next), {unevaluated} without a "
             f"pre-contact view, {unmatched} without a touch of the shooter in the {SHOT_TOUCH_SECONDS:g} s before"]
    if len(ys):
        base = f"base rate {bs.min():.3f}" + (f"-{bs.max():.3f}" if bs.max() > bs.min() else "")
        lines.append("  " + score_line("xG", xs, ys))
        lines.append("  " + score_line(base, bs, ys))
        lines.append("  " + score_line("guessing 0.5", np.full_like(ys, 0.5), ys))
        lines.append("  " + score_line("threat value after touch", vs, ys))
        lines.append(f"  looser label (the team's goal ended the stretch, {int(ls.sum())} shots): xG log-loss "
                     f"{log_loss(xs, ls):.3f}, Brier {brier(xs, ls):.3f}, AUC {auc(xs, ls):.3f}; base rate: "
                     f"log-loss {log_loss(bls, ls):.3f}, Brier {brier(bls, ls):.3f}")
    goal_xg = [x for x in goal_xg if not math.isnan(x)]
    if goal_xg:
        lines.append(f"  median xG of the scoring team's last touch before a goal: {float(np.median(goal_xg)):.3f} "
                     f"({len(goal_xg)} goals)")
    return lines


def shot_reports(shots, title, goal_xg_by_size=None):
    """shot_report of all shots, then of each team size's."""
    goal_xg_by_size = goal_xg_by_size or {}
    lines = shot_report(shots, title, [x for xs in goal_xg_by_size.values() for x in xs])
    for size in sorted({s["size"] for s in shots}):
        lines += shot_report([s for s in shots if s["size"] == size], f"{title}, {size} v {size}",
                             goal_xg_by_size.get(size, ()))
    return lines


def goal_xg_by_size(reps, xg_of):
    out = {}
    for rep in reps:
        out.setdefault(rep["team_size"], []).extend(xg_of(rep, t) for t in goal_touches(rep))
    return out


def base_shot_rates(reps):
    """The rates of both shot labels."""
    pairs = [(y, later) for rep in reps for touch, y, later in shot_touches(rep) if touch is not None]
    if not pairs:
        return (0.5, 0.5)
    return tuple(float(np.mean([p[k] for p in pairs])) for k in (0, 1))


# ---- Training

def model_inputs(views, rows):
    return np.asarray(views[np.asarray(rows, dtype=np.int64)], dtype=np.float32)


def fit_normalisation(x):
    both = np.concatenate([x, x * SIGNS])
    mean = both.mean(axis=0)
    scale = both.std(axis=0)
    # One normalisation for every used slot of a side, so that it does not
    # matter in which slot a player sits.
    for first, size in ((TEAMMATES, TEAM_SIZES), (OPPONENTS, TEAM_SIZES + 1)):
        used = np.rint(both[:, size] * SLOTS).astype(int)
        blocks = [both[used > s, first + s * FEATURES:first + (s + 1) * FEATURES] for s in range(SLOTS)]
        pooled = np.concatenate(blocks)
        for s in range(SLOTS):
            mean[first + s * FEATURES:first + (s + 1) * FEATURES] = pooled.mean(axis=0)
            scale[first + s * FEATURES:first + (s + 1) * FEATURES] = pooled.std(axis=0)
    scale[scale < 1e-6] = 1.0
    return mean.astype(np.float32), scale.astype(np.float32)


def fit(kind, net, x_train, y_train, quiet=False):
    """Trains `net` in place with the settings of `kind`, the loss taken
    through mirror averaging and the calibration as the program evaluates."""
    cfg, settings = MODELS[kind], SETTINGS[kind]
    net.train()
    xt = torch.from_numpy(x_train)
    yt = torch.from_numpy(y_train.astype(np.float32))
    opt = torch.optim.Adam(net.parameters(), lr=settings["lr"], weight_decay=settings["weight_decay"])
    loss_fn = torch.nn.BCEWithLogitsLoss()
    for epoch in range(settings["epochs"]):
        perm = torch.randperm(xt.shape[0])
        total = 0.0
        for k in range(0, xt.shape[0], settings["batch"]):
            idx = perm[k:k + settings["batch"]]
            opt.zero_grad()
            loss = loss_fn(net.calibrated_logit(xt[idx], cfg["a"], cfg["b"]), yt[idx])
            loss.backward()
            opt.step()
            total += float(loss) * idx.numel()
        if not quiet:
            print(f"{kind} epoch {epoch + 1}/{settings['epochs']}: training loss {total / xt.shape[0]:.4f}", flush=True)
    net.eval()
    return net


# Where trained value networks are kept between runs (set by main: beside the
# dump), so that choosing the pre-contact settings by cross-validation does
# not train the same value networks again; None keeps nothing.
VALUE_CACHE = None


def fit_value(views, reps, seed, quiet=False):
    """The value network trained on the frames of `reps`, or the one kept from
    an earlier run with the same replays, seed and settings."""
    key = hashlib.sha256(repr((sorted(rep["name"] for rep in reps), seed, sorted(SETTINGS["threat_value"].items()),
                               VALUE_FRAME_STEP, HORIZON_SECONDS, VIEW)).encode()).hexdigest()[:16]
    path = os.path.join(VALUE_CACHE, f"value-{key}.pt") if VALUE_CACHE else None
    value = ThreatNet(MODELS["threat_value"]["output_b"])
    if path and os.path.exists(path):
        value.load_state_dict(torch.load(path))
        value.eval()
        return value
    torch.manual_seed(seed)
    x, y = examples(views, reps, value_examples)
    if not quiet:
        print(f"threat_value: {len(y)} training examples, {int(y.sum())} positive", flush=True)
    mean, scale = fit_normalisation(x)
    value.mean.copy_(torch.from_numpy(mean))
    value.scale.copy_(torch.from_numpy(scale))
    fit("threat_value", value, x, y, quiet)
    if path:
        os.makedirs(VALUE_CACHE, exist_ok=True)
        torch.save(value.state_dict(), path)
    return value


# ---- The pre-contact model
#
# A few hundred shots are too few for a network of this size: every variant
# of training it further on them (its output weights alone, or all of them)
# ranked shots worse than the features themselves do. So the pre-contact
# parameter set holds a regularised logistic model in the network's shape:
# the player encoder is fixed to pass chosen player features through
# (squashed, some negated so that the team's largest code is its smallest
# value: the defender nearest the line from the ball to the goal, the car
# nearest the ball), the trunk's first unit is the model's linear predictor
# over chosen global values and the pooled codes, and the rest of the trunk
# is zero. Its weights are fitted through the program's own evaluation
# (mirror averaging, calibration), so what the program computes is what was
# fitted. The input set, the inputs' scaling and the penalty are chosen by
# cross-validation over whole replays inside each training set (nested),
# never on the replays being scored. On the shared replays the small
# "defence" set is chosen: what it reads (the angle the goal mouth shows the
# ball, the defenders between the ball and the goal, how many opponents are
# goal-side and whether one of them hangs back while another steps up) is what
# decides a shot, and with a few inputs the model does not learn the training
# replays' noise. It leaves out how the teammates come at the ball: the
# pooled codes cannot say which teammate is the shooter, and the largest
# approach over two or three teammates is as often a teammate's as the
# shooter's, so those inputs only added noise beyond one against one.

# (player feature, sign) of the encoder's 16 codes.
XG_CODES = [(10, -1.0), (10, 1.0), (11, -1.0), (17, 1.0), (17, -1.0), (18, 1.0), (19, 1.0), (3, 1.0), (6, 1.0),
            (12, 1.0), (13, 1.0), (14, 1.0), (15, 1.0), (5, 1.0), (2, 1.0), (16, 1.0)]
XG_ENCODER_GAIN = (0.5, 2.0)  # first and second encoder layers: code = tanh(2 tanh(0.5 u))
XG_TRUNK_GAIN = 8.0  # the output weight of the single unit: logit = out_b + 8 tanh(tanh(predictor))


def pooled_column(pool, feature, sign):
    """The trunk input of one pooled code: pool 0 and 1 the teammates' mean
    and largest, 2 and 3 the opponents'."""
    return GLOBALS + pool * CODE + XG_CODES.index((feature, sign))


def xg_columns(kind):
    """The trunk inputs the linear predictor reads. "defence": the ball's
    distance, height, speed, angle and flight to the goal, the team sizes,
    the opponents' goal-side and goal-box shares, their cars nearest the line
    to the goal, the goal and the ball, the teammate nearest the ball, and
    how far apart the opponents are in distance to the goal, depth and being
    goal-side (one back, one up). "shot": all but the spreads, and
    how the teammate best placed comes at the ball. "ball": the ball's
    goal-related summary, the team sizes and every pooled code. "teams":
    that and the team means of the positions, distances and goal-side flags
    of both teams."""
    sizes = [TEAM_SIZES, TEAM_SIZES + 1]
    situation = (list(range(1, 8)) + sizes + [40 + 13 - 1, 40 + 14 - 1]
                 + [pooled_column(3, f, -1.0) for f in (17, 11, 10)] + [pooled_column(2, 17, 1.0)]
                 + [pooled_column(1, 10, -1.0)])
    if kind == "defence":
        return situation + [56 + f - 1 for f in (11, 2, 13)]
    if kind == "shot":
        return situation + [pooled_column(1, f, 1.0) for f in (17, 18, 19)]
    pooled = list(range(GLOBALS, GLOBALS + 4 * CODE))
    ball = list(range(8)) + sizes
    if kind == "ball":
        return ball + pooled
    means = [8 + f - 1 for f in (2, 3, 10, 11, 13, 14)]
    return ball + means + [40 + i - 8 for i in means] + pooled


# The choices the settings search weighs: the input set, whether the inputs
# are put on the training shots' own scale before the penalty (so that it
# shrinks every input alike), and the penalty.
XG_SETTINGS = dict(inputs=("defence", "shot", "ball", "teams"), standardise=(False, True),
                   penalties=(0.1, 0.3, 1.0, 3.0, 10.0, 30.0, 100.0), inner_folds=4, steps=300)


def xg_network(value):
    """The pre-contact network's fixed parts around the value network's input normalisation."""
    net = ThreatNet(MODELS["pre_contact"]["output_b"])
    net.mean.copy_(value.mean)
    net.scale.copy_(value.scale)
    with torch.no_grad():
        for p in net.parameters():
            p.zero_()
        for k, (feature, sign) in enumerate(XG_CODES):
            net.e1.weight[k, feature] = sign * XG_ENCODER_GAIN[0]
            net.e2.weight[k, k] = XG_ENCODER_GAIN[1]
        net.t2.weight[0, 0] = 1.0
        net.out_w[0] = XG_TRUNK_GAIN
    net.eval()
    return net


def trunk_inputs(net, x):
    """The trunk's input for views x (the fixed encoder makes it a constant of the view)."""
    captured = {}

    def keep(module, inputs, output):
        captured["in"] = inputs[0].detach()

    handle = net.t1.register_forward_hook(keep)
    with torch.no_grad():
        net.logit(x)
    handle.remove()
    return captured["in"]


def fit_xg_predictor(trunk, trunk_m, y, columns, penalty, steps, standardise=False):
    """Weights and bias of the predictor over `columns` of the trunk input,
    fitted by full-batch L-BFGS on the calibrated log-loss plus
    penalty x the squared weights (of the standardised inputs when
    `standardise`; the weights returned apply to the inputs as they are)."""
    cfg = MODELS["pre_contact"]
    a, b = cfg["a"], cfg["b"]
    cols = torch.tensor(columns)
    t, tm = trunk[:, cols], trunk_m[:, cols]
    centre, spread = torch.zeros(len(columns)), torch.ones(len(columns))
    if standardise:
        both = torch.cat([t, tm])
        centre, spread = both.mean(dim=0), both.std(dim=0).clamp(min=1e-6)
        t, tm = (t - centre) / spread, (tm - centre) / spread
    w = torch.zeros(len(columns), requires_grad=True)
    bias = torch.zeros(1, requires_grad=True)
    yt = torch.from_numpy(np.asarray(y, dtype=np.float32))
    out_b = cfg["output_b"]
    opt = torch.optim.LBFGS([w, bias], max_iter=steps, line_search_fn="strong_wolfe")

    def loss():
        opt.zero_grad()
        p = lambda z: torch.sigmoid(out_b + XG_TRUNK_GAIN * torch.tanh(torch.tanh(z @ w + bias)))
        c = ((p(t) + p(tm)) * 0.5).clamp(1e-7, 0.9999999)
        logit = a * torch.log(c / (1 - c)) + b
        value = torch.nn.functional.binary_cross_entropy_with_logits(logit, yt) + penalty * (w * w).sum()
        value.backward()
        return value

    opt.step(loss)
    w, bias = w.detach() / spread, bias.detach()
    return w, bias - (centre * w).sum()


def xg_training_set(views, reps, value):
    net = xg_network(value)
    x, y = examples(views, reps, xg_examples)
    xt = torch.from_numpy(x)
    return net, trunk_inputs(net, xt), trunk_inputs(net, xt * torch.from_numpy(SIGNS)), y


def choose_xg_settings(views, reps, value):
    """(inputs, standardise, penalty) with the lowest log-loss by
    cross-validation over the replays `reps` alone (whole replays,
    XG_SETTINGS["inner_folds"] folds)."""
    k = XG_SETTINGS["inner_folds"]
    by_index = dict(enumerate(reps))
    fold = folds_of(by_index, k)
    sets = {}
    for f in range(k):
        train = [by_index[r] for r in sorted(by_index) if fold[r] != f]
        test = [by_index[r] for r in sorted(by_index) if fold[r] == f]
        sets[f] = (xg_training_set(views, train, value), xg_training_set(views, test, value))
    best = None
    choices = [(i, s, p) for i in XG_SETTINGS["inputs"] for s in XG_SETTINGS["standardise"]
               for p in XG_SETTINGS["penalties"]]
    for inputs, standardise, penalty in choices:
        columns = xg_columns(inputs)
        losses, count = 0.0, 0
        for f, ((_, t, tm, y), (net, vt, vtm, vy)) in sets.items():
            if not len(y) or not len(vy):
                continue
            w, bias = fit_xg_predictor(t, tm, y, columns, penalty, XG_SETTINGS["steps"], standardise)
            set_xg_predictor(net, columns, w, bias)
            p = predict_trunk(net, vt, vtm)
            losses += log_loss(p, vy) * len(vy)
            count += len(vy)
        score = losses / max(count, 1)
        if best is None or score < best[0]:
            best = (score, (inputs, standardise, penalty))
    return best[1]


def set_xg_predictor(net, columns, w, bias):
    with torch.no_grad():
        net.t1.weight.zero_()
        net.t1.bias.zero_()
        net.t1.weight[0, torch.tensor(columns)] = w
        net.t1.bias[0] = bias[0]


def predict_trunk(net, trunk, trunk_m):
    """What net.calibrated gives, from the trunk inputs of the views and their mirror images."""
    cfg = MODELS["pre_contact"]
    p = lambda z: torch.sigmoid(net.out_b + torch.tanh(net.t2(torch.tanh(net.t1(z)))) @ net.out_w)
    with torch.no_grad():
        c = ((p(trunk) + p(trunk_m)) * 0.5).clamp(1e-7, 0.9999999)
        return torch.sigmoid(cfg["a"] * torch.log(c / (1 - c)) + cfg["b"]).numpy().astype(np.float64)


def fit_pre_contact(views, reps, value, quiet=False):
    net, t, tm, y = xg_training_set(views, reps, value)
    net.chosen = choose_xg_settings(views, reps, value)
    inputs, standardise, penalty = net.chosen
    columns = xg_columns(inputs)
    w, bias = fit_xg_predictor(t, tm, y, columns, penalty, XG_SETTINGS["steps"], standardise)
    set_xg_predictor(net, columns, w, bias)
    if not quiet:
        print(f"pre_contact: {len(y)} training shots, {int(y.sum())} scored next; {describe_xg_choice(net.chosen)}",
              flush=True)
    return net


def describe_xg_choice(chosen):
    inputs, standardise, penalty = chosen
    return (f"inputs \"{inputs}\"{', standardised' if standardise else ''}, penalty {penalty:g} x the squared "
            "weights")


def fit_both(views, reps, seed, quiet=False):
    """The value network, trained on the frames; the pre-contact model, on the
    game's shots of the same replays."""
    value = fit_value(views, reps, seed, quiet)
    return {"threat_value": value, "pre_contact": fit_pre_contact(views, reps, value, quiet)}


def predict(kind, net, x):
    cfg = MODELS[kind]
    out = []
    with torch.no_grad():
        for k in range(0, len(x), 8192):
            out.append(net.calibrated(torch.from_numpy(np.asarray(x[k:k + 8192])), cfg["a"], cfg["b"]).numpy())
    return np.concatenate(out) if out else np.zeros(0, dtype=np.float32)


def examples(views, reps, make):
    rows, labels = [], []
    for rep in reps:
        r, l = make(rep)
        rows += r
        labels += l
    return model_inputs(views, rows), np.asarray(labels, dtype=np.float32)


def with_net_values(views, reps, nets):
    """Copies of the replays whose touches carry the new models' xG and threat value after the touch."""
    out = []
    for rep in reps:
        touches = [dict(t) for t in rep["touches"]]
        rows = [t["row"] for t in touches if t["row"] >= 0]
        xg = iter(predict("pre_contact", nets["pre_contact"], model_inputs(views, rows))) if rows else iter(())
        frame_rows = {t: (r0, r1) for t, r0, r1 in rep["frames"] if r0 >= 0}
        times = sorted(frame_rows)
        after_rows = []
        for t in touches:
            t["xg"] = float(next(xg)) if t["row"] >= 0 else float("nan")
            # The first frame with views at or after the touch, as the program's detection frame.
            k = np.searchsorted(times, t["time"]) if times else 0
            after_rows.append(frame_rows[times[k]][t["team"]] if times and k < len(times) else -1)
        valid = [r for r in after_rows if r >= 0]
        values = iter(predict("threat_value", nets["threat_value"], model_inputs(views, valid))) if valid else iter(())
        for t, r in zip(touches, after_rows):
            t["after"] = float(next(values)) if r >= 0 else 0.0
        copy = dict(rep)
        copy["touches"] = touches
        out.append(copy)
    return out


def value_base_rate(views, reps):
    labels = [l for rep in reps for l in value_examples(rep)[1]]
    return float(np.mean(labels)) if labels else 0.5


# ---- Output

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
    wrapped = []
    for line in how:
        indent = line[:len(line) - len(line.lstrip())]
        wrapped += textwrap.wrap(line, width=110, initial_indent="", subsequent_indent=indent + "    ",
                                 break_on_hyphens=False) or [""]
    header = "\n".join("// " + line if line else "//" for line in wrapped)
    text = f"""// Generated by tools/train/threat.py: do not edit by hand.
// The trained parameters of {cfg['name']}.
{header}
//
// Hexadecimal float literals: each value is the trained f32 bit for bit.
// Order: input_mean, input_scale, entity_w1, entity_b1, entity_w2, entity_b2,
// trunk_w1, trunk_b1, trunk_w2, trunk_b2, output_w, output_b.

#include "stats/calculators/expected_goals_model.hpp"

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
    out = ["// Generated by tools/train/threat.py: team views of every pair of team sizes in the",
           "// dump and the trainer's calibrated probabilities for them (f32, mirror-averaged).",
           "// Included by the model test.", ""]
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


def view_sizes(views, row):
    return tuple(int(round(views[row, TEAM_SIZES + k] * SLOTS)) for k in (0, 1))


def reference_samples(views, reps, nets):
    """Two views per model and pair of team sizes met in `reps` (the program's
    test checks its network against the trainer's on them)."""
    samples = []
    for kind, make in (("threat_value", value_examples), ("pre_contact", xg_examples)):
        by_sizes = {}
        for rep in reps:
            for row in make(rep)[0]:
                by_sizes.setdefault(view_sizes(views, row), []).append(row)
        picked = []
        for sizes in sorted(by_sizes):
            rows = by_sizes[sizes]
            picked += sorted({rows[len(rows) // 3], rows[(2 * len(rows)) // 3]})
        ref = model_inputs(views, picked)
        samples.append((kind, ref, predict(kind, nets[kind], ref)))
    return samples


# ---- Folds

def folds_of(replays, k):
    """{replay: fold} for k folds of whole replays: the replays, ordered by team
    size and then by file name, are dealt out in turn, so that every fold holds
    its share of each team size and no replay lies in two folds."""
    ordered = sorted(replays, key=lambda r: (replays[r]["team_size"], replays[r]["name"]))
    return {r: i % k for i, r in enumerate(ordered)}


def cross_validate(views, replays, k, seed, fit=None, score=None):
    """Scores of the current SETTINGS with every shot held out once: for each
    fold, both networks are trained on the other folds' replays and score the
    fold's. Returns the shot records (scored_shots, each with the base rates of
    its fold's training shots), the xG of the goals' last touches by team size,
    and the pooled threat-value predictions, labels and base rates."""
    fit = fit or (lambda v, reps, s: fit_both(v, reps, s, quiet=True))
    score = score or with_net_values
    fold = folds_of(replays, k)
    shots, goal_xg = [], {}
    values = ([], [], [])
    for f in range(k):
        test = [replays[r] for r in sorted(replays) if fold[r] == f]
        train = [replays[r] for r in sorted(replays) if fold[r] != f]
        if not test:
            continue
        nets = fit(views, train, seed)
        scored = score(views, test, nets)
        shots += scored_shots(scored, lambda rep, t: t["xg"], base_shot_rates(train))
        for size, xs in goal_xg_by_size(scored, lambda rep, t: t["xg"]).items():
            goal_xg.setdefault(size, []).extend(xs)
        if views is not None and "threat_value" in nets:
            x, y = examples(views, test, value_examples)
            values[0].append(predict("threat_value", nets["threat_value"], x).astype(np.float64))
            values[1].append(y.astype(np.float64))
            values[2].append(np.full(len(y), value_base_rate(views, train)))
        chosen = getattr(nets.get("pre_contact"), "chosen", None)
        print(f"fold {f + 1}/{k}: trained on {len(train)} replays, scored {len(test)}"
              + (f"; pre-contact {describe_xg_choice(chosen)}" if chosen else ""), flush=True)
    pooled = tuple(np.concatenate(v) if v else np.zeros(0) for v in values)
    return shots, goal_xg, pooled


def value_lines(pooled, title):
    p, y, base = pooled
    if not len(y):
        return []
    return [f"{title}: {len(y)} team frames, {int(y.sum())} followed by the team's goal within {HORIZON_SECONDS:g} s",
            "  " + score_line("threat value", p, y),
            "  " + score_line(f"base rate {base.min():.3f}-{base.max():.3f}", base, y)]


def describe(reps):
    by_size = {}
    for rep in reps:
        by_size.setdefault(rep["team_size"], []).append(rep["name"])
    return "; ".join(f"{s} v {s}: {', '.join(sorted(n))}" for s, n in sorted(by_size.items()))


# ---- Modes

def run_cv(views, replays, k, seed):
    """The cross-validated figures: what --cv prints, and what the tables'
    header carries."""
    shots, goal_xg, pooled = cross_validate(views, replays, k, seed)
    return (shot_reports(shots, f"{k}-fold cross-validated shots (folds of whole replays)", goal_xg)
            + value_lines(pooled, f"{k}-fold cross-validated threat value"))


def run_evaluate(replays):
    reps = [replays[r] for r in sorted(replays)]
    print("the program's own xG and threat values, as the dump holds them (the base rate is these shots' own; "
          "the shipped tables were trained on every replay, so on the replays they saw these figures are not "
          "held out: the trainer's cross-validated figures are)")
    shots = scored_shots(reps, lambda rep, t: t["xg"], base_shot_rates(reps))
    for line in shot_reports(shots, "all replays of the dump", goal_xg_by_size(reps, lambda rep, t: t["xg"])):
        print(line)


def run_train(views, replays, every_replay, k, seed, root, command):
    figures = run_cv(views, replays, k, seed)
    for line in figures:
        print(line)
    reps = [replays[r] for r in sorted(replays)]
    nets = fit_both(views, reps, seed)
    value = SETTINGS["threat_value"]
    made = {
        "threat_value": [f"Trained by tools/train/threat.py (seed {seed}) on the frames with views of every replay "
                         f"below (one in {VALUE_FRAME_STEP}) for {value['epochs']} epochs (learning rate "
                         f"{value['lr']:g}, weight decay {value['weight_decay']:g}); label: the team scores within "
                         f"{HORIZON_SECONDS:g} s of play."],
        "pre_contact": [f"Fitted by tools/train/threat.py: a logistic model in the network's shape (the player "
                        "encoder fixed to pass chosen player features, one trunk unit the linear predictor over "
                        f"chosen global values and the teams' pooled codes; {describe_xg_choice(nets['pre_contact'].chosen)}, "
                        f"chosen by {XG_SETTINGS['inner_folds']}-fold "
                        "cross-validation over whole replays) on the views 0.1-0.2 s before the touches that made "
                        "the game's shots in every replay below, the input normalisation that of the threat value "
                        "network; label: the shooter's team scores before the other team touches the ball or play "
                        "stops."],
    }
    others = sorted(r["name"] for r in every_replay.values() if other_mode(r))
    for kind in nets:
        how = made[kind] + [
            f"Made on {datetime.date.today().isoformat()} by: {command}",
            f"Replays: {describe(reps)}.",
            f"Left out (another game mode): {', '.join(others) or 'none'}.",
            f"Held-out figures, from {k}-fold cross-validation over the same replays in folds of whole replays: "
            "each replay, so each shot, is scored once by models trained without it, the pre-contact model's "
            "settings chosen again inside each fold's training replays (xG: the shooter's last touch before "
            "each shot the game counts, scored against whether the shooter's team scored next; base rate: the "
            "rate of the fold's training shots):"]
        how += ["  " + line for line in figures]
        write_weights(os.path.join(root, "lumen-tally/src/stats/calculators", f"expected_goals_weights_{kind}.cpp"),
                      kind, nets[kind], how)
    write_reference(os.path.join(root, "lumen-tally/tests/graph/expected_goals_reference_views.inc"),
                    reference_samples(views, list(every_replay.values()), nets))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dump")
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--folds", type=int, default=5)
    ap.add_argument("--cv", action="store_true", help="print the cross-validated figures only; write nothing")
    ap.add_argument("--evaluate", action="store_true")
    ap.add_argument("--no-cache", action="store_true", help="train every value network afresh")
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    args = ap.parse_args()
    if args.folds < 2:
        ap.error("--folds needs at least 2")
    global VALUE_CACHE
    VALUE_CACHE = None if args.no_cache else args.dump + ".value-networks"
    views, every_replay = read_dump(args.dump, scores_only=args.evaluate)
    replays = {r: rep for r, rep in every_replay.items() if not other_mode(rep)}
    others = sorted(rep["name"] for rep in every_replay.values() if other_mode(rep))
    if others:
        print(f"left out, their ball belongs to another game mode: {', '.join(others)}")
    if args.evaluate:
        return run_evaluate(replays)
    sizes = {}
    for rep in replays.values():
        sizes[rep["team_size"]] = sizes.get(rep["team_size"], 0) + 1
    print(f"replays with views: {len(replays)}; " + ", ".join(f"{s} v {s}: {n}" for s, n in sorted(sizes.items())))
    if args.cv:
        for line in run_cv(views, replays, args.folds, args.seed):
            print(line)
        return 0
    command = (f"build/lumen-tally/lumen-tally threat-features DUMP <the replays below>, then "
               f"tools/train/threat.py DUMP --folds {args.folds} --seed {args.seed} (--cv prints the "
               "cross-validated figures again without writing)")
    return run_train(views, replays, every_replay, args.folds, args.seed, args.root, command)


if __name__ == "__main__":
    sys.exit(main())
