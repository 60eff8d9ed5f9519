// A folder path for a one-line display: the first part, an ellipsis and as
// many trailing parts as fit in about `limit` characters. The last part is
// always kept whole, so a long folder name can exceed the limit.
export function shortenPath(path: string, limit = 40): string {
  if (path.length <= limit) return path;
  const separator = path.includes("\\") ? "\\" : "/";
  const parts = path.split(separator).filter((part) => part.length > 0);
  if (parts.length <= 2) return path;
  const head = (path.startsWith(separator) ? separator : "") + parts[0];
  const prefix = `${head}${separator}…${separator}`;
  let tail = parts[parts.length - 1]!;
  for (let i = parts.length - 2; i >= 1; i -= 1) {
    const candidate = `${parts[i]}${separator}${tail}`;
    if (prefix.length + candidate.length > limit) break;
    tail = candidate;
  }
  return prefix + tail;
}
