import { useEffect, useRef, useState } from "react";
import { invokeCommand, isDesktop } from "../../../bridge";
import { errorText } from "../../../bridge/ipc";
import { translateBackEndText } from "../../../i18n/backend-texts";
import { translate } from "../../../i18n/i18n";
import { Note, Section } from "../../widgets";
import {
  catalogueModels,
  formatOf,
  pictureChoices,
  shownProducts,
  type FormatFilter,
  type Product,
} from "./catalogue";
import { StoreImage } from "./StoreImage";

const FILTERS: readonly { value: FormatFilter; label: string }[] = [
  { value: "all", label: "All" },
  { value: "3d", label: "3D" },
  { value: "2d", label: "2D" },
];

export function StorePage() {
  if (!isDesktop) return <Note kind="warn">The store is part of the desktop app.</Note>;
  return <Catalogue />;
}

function FormatTag({ product }: { product: Product }) {
  return formatOf(product) === "3d" ? <span className="tag three">3D</span> : <span className="tag">2D</span>;
}

function Catalogue() {
  const [products, setProducts] = useState<Product[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<FormatFilter>("all");
  const [focus, setFocus] = useState<string | null>(null);
  const [picture, setPicture] = useState<number | undefined>(undefined);
  const detail = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    invokeCommand("store_list")
      .then((answer) => {
        if (!live) return;
        setProducts(catalogueModels(answer));
        setError(null);
      })
      .catch((failure: unknown) => {
        if (live) setError(translateBackEndText(errorText(failure)));
      });
    return () => {
      live = false;
    };
  }, []);

  const shown = products ? shownProducts(products, search, filter) : [];
  const focused = products?.find((p) => p.id === focus) ?? null;

  const open = (product: Product) => {
    setFocus(product.id);
    setPicture(undefined);
    setTimeout(() => detail.current?.scrollIntoView({ behavior: "smooth", block: "start" }), 0);
  };

  return (
    <>
      <h1>{translate("Store")}</h1>
      {error && <Note kind="bad">{<>{error}</>}</Note>}
      {focused && (
        <div ref={detail}>
          <Section title={<>{focused.title}</>}>
            <ProductDetail product={focused} picture={picture} choose={setPicture} close={() => setFocus(null)} />
          </Section>
        </div>
      )}
      <Section title="Characters">
        <div className="row flush">
          <input
            type="text"
            className="grow"
            aria-label={translate("Search characters")}
            placeholder={translate("Search")}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <div className="chips">
            {FILTERS.map((option) => (
              <button
                key={option.value}
                type="button"
                className="chip"
                aria-pressed={filter === option.value}
                onClick={() => setFilter(option.value)}
              >
                {option.value === "all" ? translate("All") : option.label}
              </button>
            ))}
          </div>
        </div>
        {products === null && error === null && <p className="muted">{translate("Loading…")}</p>}
        {products !== null && shown.length === 0 && (
          <p className="muted">
            {search !== "" || filter !== "all" ? translate("Nothing matches that search.") : translate("No characters are on sale yet.")}
          </p>
        )}
        {products !== null && shown.length > 0 && (
          <div className="grid shelf">
            {shown.map((product) => (
              <button key={product.id} type="button" className="card" aria-pressed={product.id === focus} onClick={() => open(product)}>
                {product.hasPreview === true ? (
                  <StoreImage id={product.id} className={formatOf(product) === "3d" ? "thumb three" : "thumb"} />
                ) : (
                  <span className="thumb" />
                )}
                <span className="name">{product.title}</span>
                <span className="meta">
                  <FormatTag product={product} />
                  {product.featured === true && <> <span className="tag accent">{translate("Featured")}</span></>}
                </span>
                <span className="meta clamp">{product.description !== "" ? product.description : product.tags.join(", ")}</span>
              </button>
            ))}
          </div>
        )}
      </Section>
    </>
  );
}

interface DetailProps {
  product: Product;
  picture: number | undefined;
  choose: (picture: number | undefined) => void;
  close: () => void;
}

function ProductDetail({ product, picture, choose, close }: DetailProps) {
  const three = formatOf(product) === "3d";
  const choices = pictureChoices(product);
  return (
    <div className="product">
      <div className="gallery">
        <StoreImage id={product.id} index={picture} className={three ? "big three" : "big"} />
        {choices.length > 0 && (
          <div className="shots">
            {choices.map((index, position) => (
              <button
                key={position}
                type="button"
                aria-pressed={index === picture}
                aria-label={translate("Picture {0}", position + 1)}
                onClick={() => choose(index)}
              >
                <StoreImage id={product.id} index={index} className="mini" />
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="about">
        <p>
          <FormatTag product={product} />{" "}
          {product.featured === true && <span className="tag accent">{translate("Featured")}</span>}{" "}
          {typeof product.author === "string" && product.author !== "" && (
            <span className="muted">{translate("by {0}", product.author)}</span>
          )}
        </p>
        <p>{product.description}</p>
        {product.tags.length > 0 && <p className="muted">{product.tags.join(" · ")}</p>}
        <button type="button" className="btn small" onClick={close}>
          {translate("Close")}
        </button>
      </div>
    </div>
  );
}
