import type { ReplaySummaryPlayer } from "../lib/types";

// Outside profile pages of a scoreboard player. Every address is https, each
// path segment is encoded, and an id or platform outside the characters such
// ids are made of gives no link at all.

export const STEAM_COMMUNITY_HOST = "https://steamcommunity.com";
export const STATS_SITE_HOST = "https://rocketleague.tracker.network";

export interface ProfileLink {
  site: "steam" | "stats";
  label: string;
  url: string;
}

const PLATFORM_PREFIX = "OnlinePlatform_";
const IdCharacters = /^[A-Za-z0-9_.-]{1,64}$/;
const PlatformCharacters = /^[a-z0-9]{1,32}$/;
const SteamId = /^[0-9]{1,20}$/;

const hasId = (id: string | null | undefined): id is string => id !== null && id !== undefined && id !== "" && id !== "0";

function segments(...parts: string[]): string {
  return parts.map((part) => `/${encodeURIComponent(part)}`).join("");
}

export function profileLinks(player: Pick<ReplaySummaryPlayer, "platform" | "online_id" | "epic_account_id" | "name">): ProfileLink[] {
  const onlineId = player.online_id?.trim();
  if (!hasId(onlineId) || !player.platform) return [];
  const platform = (player.platform.startsWith(PLATFORM_PREFIX) ? player.platform.slice(PLATFORM_PREFIX.length) : player.platform).toLowerCase();
  const links: ProfileLink[] = [];
  if (platform === "steam" && SteamId.test(onlineId)) {
    links.push({ site: "steam", label: "Steam profile", url: `${STEAM_COMMUNITY_HOST}${segments("profiles", onlineId)}` });
  }
  const id = platform === "epic" ? player.epic_account_id?.trim() : onlineId;
  if (PlatformCharacters.test(platform) && hasId(id) && IdCharacters.test(id)) {
    links.push({ site: "stats", label: "Stats profile", url: `${STATS_SITE_HOST}${segments("rocket-league", "profile", platform, id, "overview")}` });
  }
  return links;
}
