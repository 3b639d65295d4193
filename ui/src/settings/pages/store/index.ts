export { StorePage } from "./StorePage";
export { StoreImage, type StoreImageProps } from "./StoreImage";
