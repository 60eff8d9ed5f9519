import { describe, expect, it } from "vitest";
import { folderSearch } from "./FolderPrompt";

describe("where the native side looked for the replay folder", () => {
  it.each([
    [
      "Rocket League replays folder not found at /h/.steam/Demos, /h/Games/My Games, Demos/Demos, C:\\Users\\u\\Demos",
      "Rocket League replays folder not found",
      ["/h/.steam/Demos", "/h/Games/My Games, Demos/Demos", "C:\\Users\\u\\Demos"],
    ],
    [
      'Rocket League replays folder not found at "/h/.steam/Demos", "/h/Games/My Games, Demos/Demos", "/h/a \'b\'/Demos", "C:\\Users\\u\\Demos"',
      "Rocket League replays folder not found",
      ["/h/.steam/Demos", "/h/Games/My Games, Demos/Demos", "/h/a 'b'/Demos", "C:\\Users\\u\\Demos"],
    ],
    ["couldn't resolve USERPROFILE", "couldn't resolve USERPROFILE", []],
    ["configured replay folder /x isn't a directory", "configured replay folder /x isn't a directory", []],
  ])("%s", (error, lead, paths) => {
    expect(folderSearch(error)).toEqual({ lead, paths });
  });
});
