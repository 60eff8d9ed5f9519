import { describe, expect, it } from "vitest";
import { findUser, matchPayloadPlayers, networkKeyForUser, platformKeyOf, playerKeyOfId, userKeyOf } from "./playerKey";
import { summaryFixture as formatTestSummary, summaryPlayerFixture as formatTestPlayer } from "../test/fixtures";
import type { PayloadPlayer } from "./types";

describe("player keys", () => {
  it.each([
    ["Steam id 0 falls back to the name", { platform: "OnlinePlatform_Steam", online_id: "0", name: "Zed" }, null, "name:Zed"],
    ["PS4", { platform: "OnlinePlatform_PS4", online_id: "42" }, "PlayStation:42", "PlayStation:42"],
    ["PS5", { platform: "OnlinePlatform_PS5", online_id: "42" }, "PlayStation:42", "PlayStation:42"],
    ["Xbox is Dingo", { platform: "OnlinePlatform_Dingo", online_id: "9" }, "Xbox:9", "Xbox:9"],
    ["Epic without account id", { platform: "OnlinePlatform_Epic", online_id: "5", name: "E" }, null, "name:E"],
    ["Epic with account id", { platform: "OnlinePlatform_Epic", epic_account_id: "abc" }, "Epic:abc", "Epic:abc"],
    ["unknown platform", { platform: "OnlinePlatform_Other", online_id: "5", name: "O" }, null, "name:O"],
    ["empty id and no name", { platform: "OnlinePlatform_Steam", online_id: "" }, null, null],
  ])("%s", (_name, fields, platformKey, userKey) => {
    const player = formatTestPlayer(fields);
    expect(platformKeyOf(player)).toBe(platformKey);
    expect(userKeyOf(player)).toBe(userKey);
  });

  it.each([
    [{ Steam: "76561198000000001" }, "Steam:76561198000000001"],
    [{ PlayStation: { online_id: "42", name: "p", unknown1: [] } }, "PlayStation:42"],
    [{ SplitScreen: 1 }, "SplitScreen:1"],
    [{ Epic: "abc" }, "Epic:abc"],
    [{ Steam: "7", split_screen: 1 }, "Steam:7#1"],
    [{ PlayStation: { online_id: "42" }, split_screen: 2 }, "PlayStation:42#2"],
  ] as const)("network key of %j", (id, key) => {
    expect(playerKeyOfId(id)).toBe(key);
  });

  it("matches payload players by platform key, then by name and team", () => {
    const summaryPlayers = [
      formatTestPlayer({ name: "Ps", team: 0, platform: "OnlinePlatform_PS4", online_id: "42" }),
      formatTestPlayer({ name: "Couch", team: 1, platform: "OnlinePlatform_Steam", online_id: "0" }),
      formatTestPlayer({ name: "Couch", team: 0 }),
    ];
    const payloadPlayers: PayloadPlayer[] = [
      { player_id: { PlayStation: { online_id: "42" } }, name: "Ps", team: 0 },
      { player_id: { SplitScreen: 1 }, name: "Couch", team: 0 },
      { player_id: { Steam: "99" }, name: "Stranger", team: 1 },
    ];
    const matched = matchPayloadPlayers(payloadPlayers, summaryPlayers);
    expect([...matched]).toEqual([
      ["PlayStation:42", "PlayStation:42"],
      ["SplitScreen:1", "name:Couch"],
      ["Steam:99", "Steam:99"],
    ]);
    expect(networkKeyForUser(payloadPlayers, summaryPlayers, "name:Couch")).toBe("SplitScreen:1");
    expect(networkKeyForUser(payloadPlayers, summaryPlayers, "name:Nobody")).toBeNull();
    const summary = formatTestSummary({ players: summaryPlayers });
    expect(findUser(summary, "name:Couch")).toBe(summaryPlayers[1]);
    expect(findUser(summary, null)).toBeNull();
  });

  it("tells a console's split-screen players apart by their names", () => {
    const summaryPlayers = [
      formatTestPlayer({ name: "Nadir", team: 0, platform: "OnlinePlatform_Steam", online_id: "7" }),
      formatTestPlayer({ name: "Nadir(2)", team: 0, platform: "OnlinePlatform_Steam", online_id: "7" }),
    ];
    const payloadPlayers: PayloadPlayer[] = [
      { player_id: { Steam: "7", split_screen: 1 }, name: "Nadir(2)", team: 0 },
      { player_id: { Steam: "7" }, name: "Nadir", team: 0 },
    ];
    const matched = matchPayloadPlayers(payloadPlayers, summaryPlayers);
    expect([...matched.keys()]).toEqual(["Steam:7#1", "Steam:7"]);
  });
});
