#!/usr/bin/python3
"""The trainer's scoring: the metrics on small tables, and the cross-validation
on a few made-up replays (each shot scored once, by networks trained without
its replay, against the base rate of their training shots). Training itself
is not tested here. Exits 77 (skipped) when numpy or torch is missing."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import numpy as np
    import threat
except ImportError as missing:  # pragma: no cover
    print(f"skipped: {missing}")
    sys.exit(77)


def replay(name, size, shots):
    """A replay with one live stretch per shot; `shots` lists (time, team,
    scored): the shooter touches the ball 0.5 s before the game counts the
    shot and, when scored, the team's goal ends the stretch 1 s after the
    touch (nothing else touches the ball in between)."""
    frames, touches, game_shots, goals = [], [], [], []
    for time, team, scored in shots:
        frames += [(time - 5 + k / 10.0, 0, 0) for k in range(61)] + [(time + 1.5, -1, -1)]
        touches.append(dict(time=time - 0.5, team=team, row=0, player=team, xg=float("nan"), before=0.0, after=0.0))
        game_shots.append(dict(frame=0, time=time, team=team, player=team))
        if scored:
            goals.append((time + 0.5, team))
    rep = dict(path=f"/replays/{name}", frames=frames, touches=touches, shots=game_shots, goals=goals, players=[0, 1],
               team_size=size)
    return threat.finish_replay(rep)


class Metrics(unittest.TestCase):
    def test_small_tables(self):
        p = np.array([0.9, 0.4, 0.4, 0.2])
        y = np.array([1.0, 1.0, 0.0, 0.0])
        # Of the four positive-negative pairs three are ordered right and one is a tie.
        self.assertAlmostEqual(threat.auc(p, y), 3.5 / 4)
        self.assertAlmostEqual(threat.auc(1 - p, y), 0.5 / 4)
        self.assertTrue(math.isnan(threat.auc(p, np.ones(4))))
        half = np.full(4, 0.5)
        self.assertAlmostEqual(threat.log_loss(half, y), math.log(2))
        self.assertAlmostEqual(threat.brier(half, y), 0.25)
        expected = -(math.log(0.9) + math.log(0.4) + math.log(0.6) + math.log(0.8)) / 4
        self.assertAlmostEqual(threat.log_loss(p, y), expected)
        self.assertAlmostEqual(threat.brier(p, y), (0.01 + 0.36 + 0.16 + 0.04) / 4)
        # A certain, wrong prediction is bounded, not infinite.
        self.assertTrue(math.isfinite(threat.log_loss(np.array([0.0, 1.0]), np.array([1.0, 0.0]))))


class CrossValidation(unittest.TestCase):
    def setUp(self):
        # Per replay: its size, its shots' (time, team, scored).
        table = {
            "a": (1, [(10, 0, True), (20, 1, False)]),
            "b": (1, [(10, 1, True)]),
            "c": (2, [(10, 0, False), (30, 0, False)]),
            "d": (2, [(10, 1, True), (40, 0, True)]),
            "e": (3, [(10, 0, False)]),
            "f": (3, [(10, 1, False), (50, 1, True)]),
            "g": (3, [(10, 0, True)]),
        }
        self.table = table
        self.replays = {i: replay(name, size, shots) for i, (name, (size, shots)) in enumerate(sorted(table.items()))}

    def test_folds_hold_every_replay_once_and_share_out_the_team_sizes(self):
        folds = threat.folds_of(self.replays, 3)
        self.assertEqual(sorted(folds), sorted(self.replays))
        self.assertEqual(set(folds.values()), {0, 1, 2})
        for size in (1, 2, 3):
            members = [folds[r] for r, rep in self.replays.items() if rep["team_size"] == size]
            self.assertEqual(len(set(members)), len(members), f"{size} v {size} replays share a fold")

    def test_every_shot_is_scored_once_by_networks_trained_without_its_replay(self):
        trained_on = []

        def fit(views, reps, seed):
            names = {rep["name"] for rep in reps}
            trained_on.append(names)
            return {"trained_on": names}

        def score(views, reps, nets):
            out = []
            for rep in reps:
                self.assertNotIn(rep["name"], nets["trained_on"])
                copy = dict(rep)
                # Each replay's xG tells which one it is.
                copy["touches"] = [dict(t, xg=0.1 * (1 + ord(rep["name"]) - ord("a"))) for t in rep["touches"]]
                out.append(copy)
            return out

        shots, goal_xg, _ = threat.cross_validate(None, self.replays, 3, 0, fit, score)
        self.assertEqual(len(trained_on), 3)
        folds = threat.folds_of(self.replays, 3)
        fold_of = {rep["name"]: folds[r] for r, rep in self.replays.items()}
        expected = sorted((name, round(0.1 * (1 + ord(name) - ord("a")), 6), float(scored))
                          for name, (_, table) in self.table.items() for _, _, scored in table)
        self.assertEqual(sorted((s["replay"], round(s["xg"], 6), s["y"]) for s in shots), expected)
        for s in shots:
            # The base rate is the scored share of the shots the fold trained on.
            labels = [float(scored) for name, (_, table) in self.table.items()
                      if name in trained_on[fold_of[s["replay"]]] for _, _, scored in table]
            self.assertAlmostEqual(s["base"], sum(labels) / len(labels))
        goals = sum(scored for _, table in self.table.values() for _, _, scored in table)
        self.assertEqual(sum(len(x) for x in goal_xg.values()), goals)


class PreContactModel(unittest.TestCase):
    def test_the_fast_path_of_the_settings_search_scores_as_the_network_does(self):
        # The settings search scores from the trunk inputs alone; the shipped
        # table is the network. Both must give the same probabilities.
        import torch
        rng = np.random.default_rng(3)
        value = threat.ThreatNet(0.0)
        net = threat.xg_network(value)
        x = rng.normal(0, 0.6, (40, threat.VIEW)).astype(np.float32)
        for k, size in ((threat.TEAM_SIZES, 1), (threat.TEAM_SIZES + 1, 2)):
            x[:, k] = rng.integers(1, threat.SLOTS + 1, len(x)) / threat.SLOTS
        columns = threat.xg_columns("teams")
        w = torch.from_numpy(rng.normal(0, 0.3, len(columns)).astype(np.float32))
        threat.set_xg_predictor(net, columns, w, torch.tensor([0.2]))
        xt = torch.from_numpy(x)
        fast = threat.predict_trunk(net, threat.trunk_inputs(net, xt),
                                    threat.trunk_inputs(net, xt * torch.from_numpy(threat.SIGNS)))
        cfg = threat.MODELS["pre_contact"]
        with torch.no_grad():
            full = net.calibrated(xt, cfg["a"], cfg["b"]).numpy()
        np.testing.assert_allclose(fast, full, rtol=1e-5, atol=1e-6)
        # Each code is its player feature squashed: the teammates' largest
        # code of a negated feature is the squashed smallest value.
        trunk = threat.trunk_inputs(net, xt).numpy()
        feature, sign = threat.XG_CODES[0]
        self.assertEqual(sign, -1.0)
        used = np.rint(x[:, threat.TEAM_SIZES] * threat.SLOTS).astype(int)
        for row in range(len(x)):
            smallest = min(x[row, threat.TEAMMATES + s * threat.FEATURES + feature] for s in range(used[row]))
            g0, g1 = threat.XG_ENCODER_GAIN
            self.assertAlmostEqual(trunk[row, threat.GLOBALS + threat.CODE], math.tanh(g1 * math.tanh(-g0 * smallest)),
                                   places=5)

    def test_weights_fitted_on_standardised_inputs_apply_to_the_inputs_as_they_are(self):
        # Rescaling the inputs does not change the unpenalised optimum, so
        # both fits must predict alike once the weights are carried back.
        import torch
        rng = np.random.default_rng(5)
        trunk = torch.from_numpy(rng.normal(0, 1, (400, 6)).astype(np.float32) * np.float32([1, 0.3, 4, 1, 1, 1])
                                 + np.float32([0, 2, -3, 0, 0, 0]))
        z = 0.8 * trunk[:, 0] + 2 * (trunk[:, 1] - 2) - 0.2 * (trunk[:, 2] + 3)
        y = (rng.random(400) < torch.sigmoid(z).numpy()).astype(np.float32)
        columns = [0, 1, 2]
        probabilities = []
        for standardise in (False, True):
            w, bias = threat.fit_xg_predictor(trunk, trunk, y, columns, 1e-7, 500, standardise)
            q = torch.tanh(torch.tanh(trunk[:, columns] @ w + bias))
            probabilities.append(torch.sigmoid(threat.MODELS["pre_contact"]["output_b"] + threat.XG_TRUNK_GAIN * q))
        np.testing.assert_allclose(probabilities[0].numpy(), probabilities[1].numpy(), atol=2e-3)


if __name__ == "__main__":
    unittest.main()
