import type { PayloadPlayer, PlayerId, ReplaySummary, ReplaySummaryPlayer } from "./types";

// A PlayerKey names one player everywhere: "<variant>:<id>" from a platform
// id, or "name:<name>" for a header player without a usable id.
export type PlayerKey = string;

// Summary platform values and the key variant each gives.
export const PlatformVariants: Readonly<Record<string, string>> = {
  OnlinePlatform_Steam: "Steam",
  OnlinePlatform_Dingo: "Xbox",
  OnlinePlatform_QQ: "QQ",
  OnlinePlatform_PS4: "PlayStation",
  OnlinePlatform_PS5: "PlayStation",
  OnlinePlatform_Switch: "Switch",
  OnlinePlatform_PsyNet: "PsyNet",
  OnlinePlatform_Epic: "Epic",
};

// The network key of a payload player id; a split-screen guest's key ends
// in its index, as it shares the console's platform id.
export function playerKeyOfId(id: PlayerId): PlayerKey {
  const [variant, value] = Object.entries(id).find(([key]) => key !== "split_screen") ?? ["", ""];
  const raw: unknown = value !== null && typeof value === "object" && "online_id" in value ? (value as { online_id: unknown }).online_id : value;
  const guest = id.split_screen ? `#${id.split_screen}` : "";
  return `${variant}:${String(raw)}${guest}`;
}

// What a key is made of: a summary player's platform, ids and name.
export type PlayerIdentity = Pick<ReplaySummaryPlayer, "platform" | "online_id" | "epic_account_id" | "name">;

export function platformKeyOf(player: PlayerIdentity): PlayerKey | null {
  if (player.platform === "OnlinePlatform_Epic") {
    return player.epic_account_id ? `Epic:${player.epic_account_id}` : null;
  }
  const id = player.online_id;
  if (id === null || id === undefined || id === "" || id === "0") return null;
  const variant = player.platform === null ? undefined : PlatformVariants[player.platform];
  return variant ? `${variant}:${id}` : null;
}

export function nameKey(name: string): PlayerKey {
  return `name:${name}`;
}

// The header key: the platform key, else the name form for a named player.
export function userKeyOf(player: PlayerIdentity): PlayerKey | null {
  const platform = platformKeyOf(player);
  if (platform !== null) return platform;
  return player.name ? nameKey(player.name) : null;
}

// A payload player's summary partner: the summary player with the same
// platform key (of several, as split-screen players share one, the one with
// the same name), else the first one with the same name and team.
export function summaryPartner(player: PayloadPlayer, summaryPlayers: readonly ReplaySummaryPlayer[]): ReplaySummaryPlayer | undefined {
  const platform = playerKeyOfId({ ...player.player_id, split_screen: undefined });
  return (
    summaryPlayers.find((candidate) => platformKeyOf(candidate) === platform && candidate.name === player.name) ??
    summaryPlayers.find((candidate) => platformKeyOf(candidate) === platform) ??
    summaryPlayers.find((candidate) => candidate.name === player.name && candidate.team === player.team)
  );
}

// The players the analysis saw that the header's end-of-match scoreboard
// doesn't list: those who left before the end.
export function payloadOnlyPlayers<T extends PayloadPlayer>(payloadPlayers: readonly T[], summaryPlayers: readonly ReplaySummaryPlayer[]): T[] {
  return payloadPlayers.filter((player) => summaryPartner(player, summaryPlayers) === undefined);
}

// Network key to header key for each payload player, in payload order.
export function matchPayloadPlayers(payloadPlayers: readonly PayloadPlayer[], summaryPlayers: readonly ReplaySummaryPlayer[]): Map<PlayerKey, PlayerKey> {
  const matched = new Map<PlayerKey, PlayerKey>();
  for (const player of payloadPlayers) {
    const network = playerKeyOfId(player.player_id);
    const partner = summaryPartner(player, summaryPlayers);
    const header = partner ? userKeyOf(partner) : null;
    matched.set(network, header ?? network);
  }
  return matched;
}

export function networkKeyForUser(
  payloadPlayers: readonly PayloadPlayer[],
  summaryPlayers: readonly ReplaySummaryPlayer[],
  userKey: PlayerKey | null,
): PlayerKey | null {
  if (userKey === null) return null;
  for (const [network, header] of matchPayloadPlayers(payloadPlayers, summaryPlayers)) {
    if (header === userKey) return network;
  }
  return null;
}

export function findUser(summary: ReplaySummary, userKey: PlayerKey | null | undefined): ReplaySummaryPlayer | null {
  if (!userKey) return null;
  return summary.players.find((player) => userKeyOf(player) === userKey) ?? null;
}
