import { describe, expect, it } from "vitest";
import { summaryPlayerFixture } from "../test/fixtures";
import { profileLinks } from "./profileLinks";

const linksOf = (fields: Parameters<typeof summaryPlayerFixture>[0]) => profileLinks(summaryPlayerFixture({ name: "P", ...fields })).map((link) => link.url);

describe("scoreboard profile links", () => {
  it.each([
    ["a Steam player gets both links", { platform: "OnlinePlatform_Steam", online_id: "76561198000000001" },
      ["https://steamcommunity.com/profiles/76561198000000001", "https://rocketleague.tracker.network/rocket-league/profile/steam/76561198000000001/overview"]],
    ["the Steam test ignores letter case", { platform: "OnlinePlatform_STEAM", online_id: "7" },
      ["https://steamcommunity.com/profiles/7", "https://rocketleague.tracker.network/rocket-league/profile/steam/7/overview"]],
    ["an Epic player is linked by the account id", { platform: "OnlinePlatform_Epic", online_id: "123", epic_account_id: "a1b2c3d4e5" },
      ["https://rocketleague.tracker.network/rocket-league/profile/epic/a1b2c3d4e5/overview"]],
    ["a console player gets the stats link with the lower-case platform", { platform: "OnlinePlatform_PS4", online_id: "555" },
      ["https://rocketleague.tracker.network/rocket-league/profile/ps4/555/overview"]],
    ["an empty online id gives nothing, even on Epic", { platform: "OnlinePlatform_Epic", online_id: "", epic_account_id: "a1b2" }, []],
    ["an online id of 0 is no id", { platform: "OnlinePlatform_Steam", online_id: "0" }, []],
    ["no platform gives nothing", { platform: null, online_id: "1" }, []],
    ["an Epic player without an account id gets no link", { platform: "OnlinePlatform_Epic", online_id: "1", epic_account_id: null }, []],
    ["an id with path characters gives no link", { platform: "OnlinePlatform_Switch", online_id: "../../evil?x=1" }, []],
    ["a Steam id that is not a number gives no Steam link", { platform: "OnlinePlatform_Steam", online_id: "abc" },
      ["https://rocketleague.tracker.network/rocket-league/profile/steam/abc/overview"]],
    ["a platform with odd characters gives no stats link", { platform: "OnlinePlatform_X/Y", online_id: "1" }, []],
  ] as const)("%s", (_name, fields, expected) => {
    expect(linksOf(fields)).toEqual(expected);
  });

  it("only ever builds https addresses on the two hosts", () => {
    for (const link of profileLinks(summaryPlayerFixture({ platform: "OnlinePlatform_Steam", online_id: "1" }))) {
      const url = new URL(link.url);
      expect(url.protocol).toBe("https:");
      expect(["steamcommunity.com", "rocketleague.tracker.network"]).toContain(url.host);
    }
  });
});
