// A title's poster at a 2:3 ratio, or a clapperboard in its place when there is no usable
// address or the picture fails to load.

import { PictureBox } from "./thumb";

export function Poster({ src, class: extra }: { src: string; class?: string }) {
  return <PictureBox src={src} classes={extra ? `poster ${extra}` : "poster"} icon="movies" iconSize={28} />;
}
