// The catalogue as the store page shows it: the products of kind "model", searched and filtered.

export type FormatFilter = "all" | "3d" | "2d";

export interface Product {
  id: string;
  kind: string;
  title: string;
  description: string;
  tags: string[];
  format?: string;
  featured?: boolean;
  author?: string;
  gallery?: number;
  hasPreview?: boolean;
}

function isProduct(value: unknown): value is Product {
  if (typeof value !== "object" || value === null) return false;
  const p = value as Record<string, unknown>;
  return typeof p.id === "string" && typeof p.kind === "string";
}

/** The products of a "store_list" answer whose kind is "model", in order; fields read defensively. */
export function catalogueModels(answer: unknown): Product[] {
  const products = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>).products : null;
  if (!Array.isArray(products)) return [];
  return products.filter(isProduct).filter((p) => p.kind === "model").map((p) => ({
    ...p,
    title: typeof p.title === "string" ? p.title : p.id,
    description: typeof p.description === "string" ? p.description : "",
    tags: Array.isArray(p.tags) ? p.tags.filter((tag): tag is string => typeof tag === "string") : [],
  }));
}

/** "3d" or "2d"; a product without a format counts as 2D. */
export function formatOf(product: Product): string {
  return typeof product.format === "string" ? product.format : "2d";
}

export function matchesSearch(product: Product, search: string): boolean {
  if (search === "") return true;
  const haystack = `${product.title} ${product.description} ${product.tags.join(" ")}`.toLowerCase();
  return haystack.includes(search.toLowerCase());
}

export function shownProducts(models: readonly Product[], search: string, filter: FormatFilter): Product[] {
  return models.filter((p) => matchesSearch(p, search) && (filter === "all" || formatOf(p) === filter));
}

/** Gallery pictures besides the preview: a whole number of at least 0. */
export function galleryCount(product: Product): number {
  const count = product.gallery;
  return typeof count === "number" && Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
}

/** The picture buttons of the detail view: the preview (no index), then each gallery index. */
export function pictureChoices(product: Product): (number | undefined)[] {
  const count = galleryCount(product);
  if (count === 0) return [];
  return [undefined, ...Array.from({ length: count }, (_, i) => i)];
}
