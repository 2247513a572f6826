// The names the page calls (web/src) against the back end's: every command of the command
// table is called by the page, and every name the page calls is a command or an operation the
// page is granted. A name on one side only would otherwise fail a user at run time, as
// "Command {} not found" or "not allowed by ACL".
//
//   node page_names_test.mjs <page_names tool> <web/src folder>

import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const [tool, sourceFolder] = process.argv.slice(2);
const backEnd = JSON.parse(execFileSync(tool, { encoding: "utf8" }));
const commands = new Set(backEnd.commands);
const granted = new Set(backEnd.granted);

function sources(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

// Every call of invoke, with or without a type argument: invoke("name", ...),
// invoke<T>("name", ...), channel.invoke("name"). A call whose name is not written out is
// allowed only where a name is handed on (`name`), so that no call escapes this test.
const call = /\binvoke\s*(?:<[^(]*?>)?\(\s*([^,)\s]*)/g;
const problems = [];
const called = new Map();
for (const file of sources(sourceFolder)) {
  const text = readFileSync(file, "utf8");
  for (const match of text.matchAll(call)) {
    const argument = match[1];
    const literal = /^(["'`])([^"'`$]+)\1$/.exec(argument);
    if (literal) {
      called.set(literal[2], file);
    } else if (argument !== "name" && !/^name:/.test(argument)) {
      problems.push(`${file}: a call whose name is not written out: invoke(${argument}`);
    }
  }
}

for (const [name, file] of called) {
  if (name.includes(".")) {
    if (!granted.has(name)) problems.push(`${file}: the page calls ${name}, which its window is not granted`);
  } else if (!commands.has(name)) {
    problems.push(`${file}: the page calls ${name}, which is no command of the back end`);
  }
}
for (const name of commands) {
  if (!called.has(name)) problems.push(`the back end's command ${name} is called nowhere in the page`);
}
if (called.size === 0) problems.push(`no call of the page found in ${sourceFolder}`);

if (problems.length > 0) {
  console.error(problems.join("\n"));
  process.exit(1);
}
console.log(`${called.size} names of the page match the back end's`);
