import { useMemo, useState } from "react";
import { CheckIcon, ChevronsUpDownIcon, SearchIcon, UserIcon } from "lucide-react";
import { Popover, PopoverContent, PopoverTrigger } from "../components/ui/popover";
import { cn } from "../lib/utils";
import type { LibraryUser } from "../stores/replays";
import { useReplayStore } from "../stores/replays";
import { useSettingsStore } from "../stores/settings";

// The players listed for a query: every one for an empty query, else those
// whose lower-cased name contains it, in list order.
export function searchPlayers(users: readonly LibraryUser[], query: string): LibraryUser[] {
  const q = query.trim().toLowerCase();
  return q === "" ? [...users] : users.filter((user) => user.name.toLowerCase().includes(q));
}

// Names that more than one player of the list carries (case-insensitive).
export function sharedNames(users: readonly LibraryUser[]): Set<string> {
  const counts = new Map<string, number>();
  for (const user of users) counts.set(user.name.toLowerCase(), (counts.get(user.name.toLowerCase()) ?? 0) + 1);
  return new Set([...counts].filter(([, count]) => count > 1).map(([name]) => name));
}

export function PlayerSearch({ users, selectedKey, onPick }: { users: readonly LibraryUser[]; selectedKey: string | null; onPick: (key: string) => void }) {
  const [query, setQuery] = useState("");
  const listed = searchPlayers(users, query);
  const shared = useMemo(() => sharedNames(users), [users]);
  return (
    <div className="flex flex-col gap-2">
      <label className="flex items-center gap-2 border-b border-border pb-2">
        <SearchIcon className="size-4 text-muted-foreground" />
        <input
          autoFocus
          aria-label="Search players"
          placeholder="Search players"
          className="w-full bg-transparent text-sm outline-none"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={(event) => {
            const first = listed[0];
            if (event.key === "Enter" && first) onPick(first.key);
          }}
        />
      </label>
      {listed.length === 0 ? (
        <p className="py-4 text-center text-sm text-muted-foreground">No player found.</p>
      ) : (
        <ul className="max-h-72 overflow-y-auto" role="listbox" aria-label="Players">
          {listed.map((user) => (
            <li key={user.key} role="option" aria-selected={user.key === selectedKey}>
              <button
                type="button"
                onClick={() => onPick(user.key)}
                className={cn("flex w-full cursor-pointer items-center gap-2 px-2 py-1.5 text-left text-sm hover:bg-accent", user.key === selectedKey && "bg-accent")}
              >
                <UserIcon className="size-4 shrink-0 text-muted-foreground" />
                <span className="min-w-0 flex-1">
                  <span className="block truncate">
                    {user.name}
                    {shared.has(user.name.toLowerCase()) ? <span className="ml-1 text-xs text-muted-foreground">{user.key}</span> : null}
                  </span>
                  <span className="block text-xs text-muted-foreground">
                    {user.count} replay{user.count === 1 ? "" : "s"}
                  </span>
                </span>
                {user.key === selectedKey ? <CheckIcon className="size-4" /> : null}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function UserSwitcher() {
  const users = useReplayStore((state) => state.users);
  const selectedKey = useSettingsStore((state) => state.selectedUserKey);
  const setSelectedUserKey = useSettingsStore((state) => state.setSelectedUserKey);
  const [open, setOpen] = useState(false);
  if (users.length === 0) return null;
  const selected = users.find((user) => user.key === selectedKey);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button type="button" className="flex cursor-pointer items-center gap-2 px-2 py-1 text-left hover:bg-accent">
          <UserIcon className="size-4" />
          <span className="leading-tight">
            <span className="block text-sm font-medium">{selected ? selected.name : "Select player"}</span>
            <span className="block text-xs text-muted-foreground">{selected ? "Playing as" : "Not confirmed"}</span>
          </span>
          <ChevronsUpDownIcon className="size-4 text-muted-foreground" />
        </button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-72 p-2">
        <PlayerSearch
          users={users}
          selectedKey={selectedKey}
          onPick={(key) => {
            setSelectedUserKey(key);
            setOpen(false);
          }}
        />
      </PopoverContent>
    </Popover>
  );
}
