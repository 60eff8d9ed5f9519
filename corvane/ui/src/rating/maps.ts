// Display names of the game's arenas, by lower-case map key.

export const MapNames: Readonly<Record<string, string>> = {
  arc_p: "Starbase ARC",
  arc_standard_p: "Starbase ARC (Standard)",
  beach_night_p: "Salty Shores (Night)",
  beach_p: "Salty Shores",
  beachvolley: "Salty Shores (Volley)",
  chn_stadium_p: "Forbidden Temple",
  cs_day_p: "Champions Field (Day)",
  cs_hw_p: "Rivals Arena",
  cs_p: "Champions Field",
  eurostadium_night_p: "Mannfield (Night)",
  eurostadium_p: "Mannfield",
  eurostadium_rainy_p: "Mannfield (Stormy)",
  eurostadium_snownight_p: "Mannfield (Snowy)",
  farm_night_p: "Farmstead (Night)",
  farm_p: "Farmstead",
  farm_upsidedown_p: "Farmstead (The Upside Down)",
  haunted_trainstation_p: "Urban Central (Haunted)",
  hoopsstadium_p: "Dunk House",
  labs_circlepillars_p: "Pillars",
  labs_cosmic_p: "Cosmic",
  labs_cosmic_v4_p: "Cosmic",
  labs_doublegoal_p: "Double Goal",
  labs_doublegoal_v2_p: "Double Goal",
  labs_octagon_02_p: "Octagon",
  labs_octagon_p: "Octagon",
  labs_underpass_p: "Underpass",
  labs_underpass_v0_p: "Underpass",
  labs_utopia_p: "Utopia Retro",
  neotokyo_p: "Neo Tokyo",
  neotokyo_standard_p: "Neo Tokyo (Standard)",
  park_night_p: "Beckwith Park (Midnight)",
  park_p: "Beckwith Park",
  park_rainy_p: "Beckwith Park (Stormy)",
  shattershot_p: "Core 707",
  stadium_10a_p: "DFH Stadium (10th Anniversary)",
  stadium_day_p: "DFH Stadium (Day)",
  stadium_foggy_p: "DFH Stadium (Stormy)",
  stadium_p: "DFH Stadium",
  stadium_winter_p: "DFH Stadium (Snowy)",
  throwbackstadium_p: "Throwback Stadium",
  trainstation_dawn_p: "Urban Central (Dawn)",
  trainstation_night_p: "Urban Central (Night)",
  trainstation_p: "Urban Central",
  underwater_p: "Aquadome",
  uf_night_p: "Utopia Coliseum (Night)",
  utopiastadium_dusk_p: "Utopia Coliseum (Dusk)",
  utopiastadium_p: "Utopia Coliseum",
  utopiastadium_snow_p: "Utopia Coliseum (Snowy)",
  wasteland_night_p: "Wasteland (Night)",
  wasteland_night_s_p: "Wasteland (Standard, Night)",
  wasteland_p: "Wasteland",
  wasteland_s_p: "Wasteland (Standard)",
};

export function prettifyMapKey(key: string): string {
  return key
    .replace(/_p$/i, "")
    .split(/[_\s]+/)
    .filter((p) => p.length > 0)
    .map((p) => p[0]!.toUpperCase() + p.slice(1))
    .join(" ");
}

export function mapDisplayName(key: string | null | undefined): string {
  if (!key) return "unknown";
  return MapNames[key.toLowerCase()] ?? prettifyMapKey(key);
}
