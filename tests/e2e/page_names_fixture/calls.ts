// A page that calls a command the back end does not have and an operation its window is not
// granted, and none of the back end's commands.
import { invoke } from "./platform";

export const missing = () => invoke<null>("no_such_command");
export const ungranted = () => invoke<null>("window.show", {});
